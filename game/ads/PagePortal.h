// The browser build's advertising network and sign-in: both go to one JavaScript object on
// the page (window.BriskoPortal) that stands in for a portal's SDK and shows its own
// panels; the page reports how each show or sign-in ended, and those reports are handed on
// from the frame loop like any other network's callbacks.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/ads/MobileAds.h"
#include "game/ads/PortalSignIn.h"

namespace brisko {

class PageAdNetwork : public AdNetwork {
public:
    PageAdNetwork();
    void Load(AdLoader& loader, const AdRequestConfiguration& config) override;
    void Show(FullscreenAd& ad) override;
    void LoadBanner(Banner& banner) override;
    void Advance(double seconds) override;
    bool bannerVisible() const override;

private:
    struct PendingLoad {
        std::weak_ptr<bool> alive;
        AdLoader* loader;
        AdKind kind;
        std::string unit;
    };
    std::vector<PendingLoad> _loads;
    std::map<int, std::weak_ptr<FullscreenAd>> _shows;  // by the page's show number
    std::map<std::string, Reward> _rewards;
    struct ShownBanner {
        std::weak_ptr<bool> alive;
        Banner* banner;
    };
    std::vector<ShownBanner> _banners;
};

class PagePortalSignIn : public PortalSignIn {
public:
    void Begin(Reply reply) override;
    void Tick(double seconds) override;

private:
    Reply _reply;
};

/// Installs both (the browser build's start-up).
void UsePagePortal();

}  // namespace brisko
