// The app-open advertisement: requested at once when created, shown when the app comes
// back from the background with one loaded.
#pragma once

#include "game/ads/FullscreenAdAdapter.h"

namespace brisko {

class YandexAppOpenAd : public FullscreenAdAdapter {
public:
    Event<> OnFailedToLoad;

    YandexAppOpenAd();

    void RequestAppOpenAd();
    void ShowAppOpenAd();
    void OnAppStateChanged(bool isInBackground);
    static AdRequestConfiguration CreateAdRequestConfiguration(const std::string& adUnitId) {
        return CreateAdRequest(adUnitId);
    }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;
    void HandleAdLoaded(std::shared_ptr<FullscreenAd> ad) override;
    void RaiseFailedToLoad() override;

private:
    ListenerId _appState = 0;
};

}  // namespace brisko
