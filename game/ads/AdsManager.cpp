/*
 * Keeps three clocks, for the coin cool-down, the periodic countdown screen and the gap between
 * checkpoint advertisements, and owns the flag that says an advertisement is under way. Requests
 * arrive through GameHooks or scene wiring, raise the overlay and go on to the interstitial or
 * rewarded adapter. AdsWasShowed later lowers the overlay, and GetReward starts the cool-down if
 * the coin unit was asked for.
 */
#include "game/ads/AdsManager.h"

#include "game/ads/AdsScreen.h"
#include "game/ads/YandexAdsInterstitial.h"
#include "game/ads/YandexAdsRewardedAd.h"
#include "game/core/GameHooks.h"
#include "game/core/OverlayGate.h"

namespace brisko {

void AdsManager::Fields(FieldVisitor& v) {
    v("OnAdsSwitched", OnAdsSwitched);
    v("OnLoadStarted", OnLoadStarted);
    v("OnFailedToLoad", OnFailedToLoad);
    v("OnLoadComplete", OnLoadComplete);
    v("OnImpression", OnImpression);
    v("OnDismissed", OnDismissed);
    v("OnShow", OnShow);
    v("OnFailedToShow", OnFailedToShow);
    v("OnClicked", OnClicked);
    v("OnReward", OnReward);
    v("_timeRewarded", _timeRewarded);
    v("_timeBetweenCheckpoints", _timeBetweenCheckpoints);
    v("_timeBetweenCheckpointsCur", _timeBetweenCheckpointsCur);
    v("_timeFullScreen", _timeFullScreen);
    v("_adsScreen", _adsScreen);
}

bool AdsManager::AdsPlaying() {
    AdsManager* m = Instance.get();
    return m && m->_adsPlaying;
}

void AdsManager::Awake() {
    PublishNewest(Instance, this);
    OverlayGate::Provide(OverlayMember::AdPlaying, [] { return AdsManager::AdsPlaying(); });
    // The hooks are installed under this object and removed under it in OnDestroy, while the calls
    // themselves go to whichever manager Instance names at that moment.
    GameHooks::showFullscreenButton.Install(this, [] {
        if (AdsManager* m = AdsManager::Instance.get()) m->ShowFullscreenButton();
    });
    GameHooks::showRewardedAd.Install(this, [](const std::string& key) {
        AdsManager* m = AdsManager::Instance.get();
        if (!m) return;
        // The life and free-item offers ask without a key: overlay only, no request.
        if (key.empty())
            m->ShowRewardedAd();
        else
            m->ShowRewardedAd(key);
    });
}

void AdsManager::OnDestroy() {
    GameHooks::showFullscreenButton.Remove(this);
    GameHooks::showRewardedAd.Remove(this);
    ClearIfSelf(Instance, this);
}

void AdsManager::Update() {
    const float dt = Time::deltaTime();
    if (_isPaused) {
        _timeRewardedCur += dt;
        if (_timeRewardedCur > _timeRewarded) {
            _timeRewardedCur = 0;
            _isPaused = false;
        }
    }
    // A period of zero or less turns the forced countdown off. Otherwise the clock restarts at
    // zero each time it passes the period, even if no AdsScreen exists to show.
    if (_timeFullScreen > 0) {
        _timeFullScreenCur += dt;
        if (_timeFullScreenCur > _timeFullScreen) {
            _timeFullScreenCur = 0;
            if (AdsScreen* screen = AdsScreen::Instance.get()) screen->gameObject().SetActive(true);
        }
    }
    if (GameObject* overlay = _adsScreen.get()) {
        // The settings screen hides the overlay without clearing _adsPlaying, so the overlay
        // returns when settings close during an advertisement.
        const bool shown = !OverlayGate::IsUp(OverlayMember::SettingScreen) && _adsPlaying;
        if (overlay->activeSelf() != shown) overlay->SetActive(shown);
    }
    _timeBetweenCheckpointsCur += dt;
    // Capping at exactly the limit matters: ShowFullscreenButton tests the two values for
    // equality, and an overshoot such as 60.01 against 60 would never match.
    if (_timeBetweenCheckpointsCur >= _timeBetweenCheckpoints) _timeBetweenCheckpointsCur = _timeBetweenCheckpoints;
}

std::string AdsManager::TimeString() const {
    // The cast drops the fraction, so 7.9 seconds gives "07/60" and 12.3 gives "12/60".
    const int n = static_cast<int>(_timeRewardedCur);
    return Format(_timeRewardedCur < 10 ? "0{0}/60" : "{0}/60", n);
}

void AdsManager::ShowOverlay() {
    if (GameObject* overlay = _adsScreen.get()) {
        // The flag is set only along with a real overlay; without one AdsPlaying stays false even
        // though an advertisement may be requested.
        overlay->SetActive(true);
        _adsPlaying = true;
    }
}

void AdsManager::ShowRewardedAd() { ShowOverlay(); }

void AdsManager::ShowRewardedAd(const std::string& key) {
    // Only the coin advertisement starts the coin offer's cool-down; the dog-hat offer asks
    // through here too.
    if (key == kCoinsKey) _isReward = true;
    ShowOverlay();
    if (YandexAdsRewardedAd* ads = YandexAdsRewardedAd::Instance.get()) ads->RequestRewardedAd(key);
}

void AdsManager::ShowFullscreen() { ShowOverlay(); }

void AdsManager::ShowFullscreenButton() {
    // Calls made before the gap has fully elapsed are dropped, not queued. An accepted call
    // restarts the gap at once, whether or not an advertisement follows.
    if (_timeBetweenCheckpointsCur != _timeBetweenCheckpoints) return;
    _timeBetweenCheckpointsCur = 0;
    if (_adsScreen) {
        OnAdsSwitched.Invoke();
        ShowOverlay();
    }
    if (YandexAdsInterstitial* ads = YandexAdsInterstitial::Instance.get()) ads->RequestInterstitial();
}

void AdsManager::AdsWasShowed() {
    GameObject* overlay = _adsScreen.get();
    if (!overlay) return;
    OnAdsSwitched.Invoke();
    overlay->SetActive(false);
    _adsPlaying = false;
}

// _isReward is a one-time mark left by the coin request. Consuming it here means a second call, or
// a reward for another key, does not start a cool-down.
void AdsManager::GetReward() {
    Log::Info("YandexMobileAds: {0}", _isReward);
    if (_isReward) {
        _isPaused = true;
        _isReward = false;
    }
    Log::Info("YandexMobileAds: {0} {1}", _isReward, _isPaused);
}

}  // namespace brisko
