// What the interstitial, rewarded and app-open adapters share: one loader, at most one
// loaded advertisement, its callbacks turned into log lines and the scheduler's events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "game/ads/MobileAds.h"

namespace brisko {

class FullscreenAdAdapter : public Component {
public:
    std::string message;  // kept for the scene; not used

    /// Writes "YandexMobileAds: " + message at info level.
    static void DisplayMessage(const std::string& message);
    static AdRequestConfiguration CreateAdRequest(const std::string& adUnitId) { return {adUnitId}; }

    bool HasAd() const { return _ad != nullptr; }
    const std::string& adUnitId() const { return _adUnitId; }

    // One handler per callback.
    void HandleAdFailedToLoad(const std::string& message);
    void HandleAdClicked();
    void HandleAdShown();
    void HandleAdDismissed();
    void HandleImpression(const ImpressionData* data);
    void HandleAdFailedToShow(const std::string& message);

protected:
    FullscreenAdAdapter(AdKind kind, std::string adUnitId) : _adUnitId(std::move(adUnitId)), _loader(kind) {}

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    /// Load steps shared by every request: age flag, drop the held advertisement, load.
    void Load(const std::string& adUnitId);
    /// Subscribes the advertisement's handlers and shows it; false when none is loaded.
    bool ShowLoaded();
    virtual void HandleAdLoaded(std::shared_ptr<FullscreenAd> ad) = 0;
    virtual void SubscribeExtra(FullscreenAd&) {}
    virtual void RaiseFailedToLoad();
    void DropAd();

    std::string _adUnitId;
    AdLoader _loader;
    std::shared_ptr<FullscreenAd> _ad;

private:
    void UnsubscribeAd();
    std::vector<ListenerId> _loaderListeners;
    bool _adSubscribed = false;
};

}  // namespace brisko
