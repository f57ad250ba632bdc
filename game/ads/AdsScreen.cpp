#include "game/ads/AdsScreen.h"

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

void AdsScreen::Start() { gameObject().SetActive(false); }

void AdsScreen::Update() {
    if (_isRelease) return;
    timeCur += Time::deltaTime();
    if (timeCur > _time) {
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

}  // namespace brisko
