/*
 * Switches the coin offer between its button and its timer by polling AdsManager each frame. It
 * also answers the overlay gate's question whether the offer is up.
 */
#include "game/ads/AdsButtonView.h"

#include "engine/ui/Widgets.h"
#include "game/ads/AdsManager.h"
#include "game/core/OverlayGate.h"

namespace brisko {

void AdsButtonView::Fields(FieldVisitor& v) {
    v("Parent", Parent);
    v("_timer", _timer);
    v("_button", _button);
    v("_textTime", _textTime);
}

bool AdsButtonView::IsActive() {
    AdsButtonView* view = Instance.get();
    if (!view) return false;
    GameObject* parent = view->Parent.get();
    return parent && parent->activeInHierarchy();
}

void AdsButtonView::Awake() {
    PublishNewest(Instance, this);
    // The callback captures nothing and looks up Instance when asked, so it gives false once no
    // view exists.
    OverlayGate::Provide(OverlayMember::AdsButtonView, [] { return AdsButtonView::IsActive(); });
}

void AdsButtonView::OnDestroy() { ClearIfSelf(Instance, this); }

void AdsButtonView::Update() {
    AdsManager* ads = AdsManager::Instance.get();
    const bool paused = ads && ads->IsPaused();
    if (GameObject* timer = _timer.get()) timer->SetActive(paused);
    // Without an AdsManager paused is false, so the button shows and the timer stays hidden.
    if (GameObject* button = _button.get()) button->SetActive(!paused);
    if (paused)
        if (Text* text = _textTime.get()) text->text = ads->TimeString();
}

}  // namespace brisko
