// The ad scheduler: decides when advertisements may be shown, shows the blocking overlay
// while one is under way, and relays the adapters' callbacks as its own events, to which
// the scene connects the reward listeners (wallet, lives, free-item offer).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class AdsManager : public Component {
public:
    static inline Ref<AdsManager> Instance;
    /// The coin offer's rewarded unit key.
    static inline const std::string kCoinsKey = "coins";

    Event<> OnAdsSwitched;
    Event<> OnLoadStarted;  // declared for the scene; nothing raises it
    Event<> OnFailedToLoad;
    Event<> OnLoadComplete;
    Event<> OnImpression;
    Event<> OnDismissed;
    /// True when a rewarded advertisement is asked to show, false once one reports it is shown.
    Event<bool> OnShow;
    Event<> OnFailedToShow;
    Event<> OnClicked;
    Event<int32_t, std::string> OnReward;

    /// Instance exists and an advertisement is under way.
    static bool AdsPlaying();

    bool IsPaused() const { return _isPaused; }
    void SetIsPaused(bool value) { _isPaused = value; }
    /// The coin offer's cool-down display: seconds elapsed, "07/60".
    std::string TimeString() const;

    void ShowRewardedAd();
    void ShowRewardedAd(const std::string& key);
    void ShowFullscreen();
    void ShowFullscreenButton();
    void AdsWasShowed();
    void GetReward();
    void OnSceneLoaded(Scene& scene, int mode) {}

    float timeRewardedCur() const { return _timeRewardedCur; }
    float timeBetweenCheckpointsCur() const { return _timeBetweenCheckpointsCur; }
    float timeFullScreenCur() const { return _timeFullScreenCur; }
    bool isReward() const { return _isReward; }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowOverlay();

    bool _isPaused = false;
    float _timeRewarded = 0.0f;
    float _timeRewardedCur = 0.0f;
    float _timeBetweenCheckpoints = 0.0f;
    float _timeBetweenCheckpointsCur = 0.0f;
    float _timeFullScreen = 0.0f;
    float _timeFullScreenCur = 0.0f;
    Ref<GameObject> _adsScreen;
    bool _adsPlaying = false;
    bool _isReward = false;
};

}  // namespace brisko
