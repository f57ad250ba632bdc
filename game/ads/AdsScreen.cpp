/*
 * Counts the seconds of one showing and raises OnTimeIsUp when they pass _time; disabling the
 * object rearms it for the next showing. AdsCountdownSteps reads that clock to choose its label.
 */
#include "game/ads/AdsScreen.h"

#include <algorithm>

#include "game/core/OverlayGate.h"

namespace brisko {

void AdsScreen::Fields(FieldVisitor& v) {
    v("OnTimeIsUp", OnTimeIsUp);
    v("_time", _time);
    v("timeCur", timeCur);
}

bool AdsScreen::IsActive() {
    AdsScreen* s = Instance.get();
    return s && s->gameObject().activeInHierarchy();
}

void AdsScreen::Awake() {
    PublishNewest(Instance, this);
    OverlayGate::Provide(OverlayMember::AdsScreen, [] { return AdsScreen::IsActive(); });
}

// The object has to begin active so that Awake can publish Instance; it then hides itself until
// the scheduler activates it.
void AdsScreen::Start() { gameObject().SetActive(false); }

void AdsScreen::Update() {
    if (_isRelease) return;
    timeCur += Time::deltaTime();
    if (timeCur > _time) {
        // Set before the event, so listeners already see the time as up.
        _isRelease = true;
        OnTimeIsUp.Invoke();
        timeCur = 0;
    }
}

void AdsScreen::OnDisable() {
    _isRelease = false;
    timeCur = 0;
}

void AdsScreen::OnDestroy() { ClearIfSelf(Instance, this); }

void AdsCountdownSteps::Update() {
    AdsScreen* screen = AdsScreen::Instance.get();
    if (!screen || _steps.empty()) return;
    const size_t last = _steps.size() - 1;
    // With four steps, 1.4 seconds selects step 1. The release check is needed because timeCur
    // returns to zero after the event, which would otherwise bring back step 0.
    const size_t step = screen->isRelease() ? last : std::min(static_cast<size_t>(std::max(0.0f, screen->timeCur)), last);
    for (size_t i = 0; i < _steps.size(); ++i)
        if (GameObject* g = _steps[i].get(); g && g->activeSelf() != (i == step)) g->SetActive(i == step);
}

}  // namespace brisko
