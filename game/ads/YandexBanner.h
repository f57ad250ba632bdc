// A sticky banner at the bottom of the screen while this component is enabled. It reports
// only to the log.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "game/ads/AdUnits.h"
#include "game/ads/MobileAds.h"

namespace brisko {

class YandexBanner : public Component {
public:
    std::string message;  // kept for the scene; not used

    static void DisplayMessage(const std::string& message);
    static AdRequest CreateAdRequest() { return {}; }

    const Banner* banner() const { return _banner.get(); }

    void HandleAdLoaded();
    void HandleAdFailedToLoad(const std::string& message);
    void HandleReturnedToApplication();
    void HandleLeftApplication();
    void HandleAdClicked();
    void HandleImpression(const ImpressionData* data);

    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void RequestBanner();
    void DropBanner();

    std::string _adUnitId = AdUnits::banner;
    std::unique_ptr<Banner> _banner;
};

class MyTargetBanner : public Component {};
class MyTargetReward : public Component {};
class YGAuth : public Component {};

}  // namespace brisko
