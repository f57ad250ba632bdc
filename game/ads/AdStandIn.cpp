/*
 * Polls the ad network each frame and mirrors its state into scene objects. Update ticks first,
 * then reads, so the panels follow that tick's result. With any other network both panels stay
 * hidden.
 */
#include "game/ads/AdStandIn.h"

#include <cmath>

#include "engine/ui/Widgets.h"
#include "game/ads/MobileAds.h"

namespace brisko {

void AdStandIn::Fields(FieldVisitor& v) {
    v("_screen", _screen);
    v("_countdown", _countdown);
    v("_banner", _banner);
    v("_bannerHeight", _bannerHeight);
}

namespace {
void Show(const Ref<GameObject>& go, bool shown) {
    if (GameObject* g = go.get(); g && g->activeSelf() != shown) g->SetActive(shown);
}
FakeAdNetwork* Fake() { return dynamic_cast<FakeAdNetwork*>(&MobileAds::Network()); }
}  // namespace

void AdStandIn::Update() {
    MobileAds::Tick(world());
    FakeAdNetwork* fake = Fake();
    auto ad = fake ? fake->onScreen() : nullptr;
    const bool playing = ad && ad->showing();
    Show(_screen, playing);
    // Rounds up: 2.1 seconds left reads "3".
    if (Text* t = _countdown.get(); t && playing)
        t->text = std::to_string(static_cast<int>(std::ceil(fake->secondsLeft())));
    const bool banner = MobileAds::Network().bannerVisible();
    Show(_banner, banner && fake);
    // Space is reserved for any network's banner, at most half the window.
    Canvas::reservedBottom = banner ? std::clamp(_bannerHeight, 0.0f, 0.5f) : 0.0f;
}

// The share is static, so it would outlive this component's updates.
void AdStandIn::OnDisable() { Canvas::reservedBottom = 0; }

void AdStandIn::Close() {
    if (FakeAdNetwork* fake = Fake()) fake->CloseOnScreen();
}

}  // namespace brisko
