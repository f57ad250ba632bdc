// Our layer over the mobile advertising network: loaders, full-screen advertisements
// (interstitial, rewarded, app-open), sticky banners and the app state observer. The
// network behind it is an AdNetwork; on this machine that is FakeAdNetwork, which completes
// loads and shows after set delays, fails when told to, and is stepped with exact times.
// Every callback runs on the main thread, from MobileAds::Tick inside the frame loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace brisko {

class World;

enum class AdKind { Interstitial, Rewarded, AppOpen, Banner };
const char* ToString(AdKind kind);

struct AdRequestConfiguration {
    std::string adUnitId;
};
struct AdRequest {};

struct ImpressionData {
    std::optional<std::string> rawData;  // absent when the network sent none
};

struct Reward {
    int32_t amount = 0;
    std::string type;
};

class AdNetwork;

/// One loaded full-screen advertisement. Show it once; Destroy it when done.
class FullscreenAd : public std::enable_shared_from_this<FullscreenAd> {
public:
    FullscreenAd(AdKind kind, std::string adUnitId) : _kind(kind), _adUnitId(std::move(adUnitId)) {}

    Event<> OnAdClicked;
    Event<> OnAdShown;
    Event<std::string> OnAdFailedToShow;
    Event<const ImpressionData*> OnAdImpression;
    Event<> OnAdDismissed;
    Event<Reward> OnRewarded;  // rewarded advertisements only

    void Show();
    /// Drops every callback still to come; harmless twice.
    void Destroy();

    AdKind kind() const { return _kind; }
    const std::string& adUnitId() const { return _adUnitId; }
    bool destroyed() const { return _destroyed; }
    bool showing() const { return _showing; }

private:
    friend class FakeAdNetwork;
    friend class PageAdNetwork;
    AdKind _kind;
    std::string _adUnitId;
    bool _destroyed = false;
    bool _showRequested = false;
    bool _showing = false;
};

using Interstitial = FullscreenAd;
using RewardedAd = FullscreenAd;
using AppOpenAd = FullscreenAd;

/// Loads advertisements of one kind; each load ends in OnAdLoaded or OnAdFailedToLoad.
class AdLoader {
public:
    explicit AdLoader(AdKind kind) : _kind(kind), _alive(std::make_shared<bool>(true)) {}
    ~AdLoader() { *_alive = false; }
    AdLoader(const AdLoader&) = delete;
    AdLoader& operator=(const AdLoader&) = delete;

    Event<std::shared_ptr<FullscreenAd>> OnAdLoaded;
    Event<std::string> OnAdFailedToLoad;

    void LoadAd(const AdRequestConfiguration& config);
    AdKind kind() const { return _kind; }

private:
    friend class FakeAdNetwork;
    friend class PageAdNetwork;
    AdKind _kind;
    std::shared_ptr<bool> _alive;  // a load finishing after the loader is gone is dropped
};

using InterstitialAdLoader = AdLoader;
using RewardedAdLoader = AdLoader;
using AppOpenAdLoader = AdLoader;

struct BannerAdSize {
    int widthDp = 0;
    static BannerAdSize StickySize(int widthDp) { return {widthDp}; }
};
enum class AdPosition { BottomCenter };

/// A banner kept on screen while shown.
class Banner {
public:
    Banner(std::string adUnitId, BannerAdSize size, AdPosition position);
    ~Banner();
    Banner(const Banner&) = delete;
    Banner& operator=(const Banner&) = delete;

    Event<> OnAdLoaded;
    Event<std::string> OnAdFailedToLoad;
    Event<> OnReturnedToApplication;
    Event<> OnLeftApplication;
    Event<> OnAdClicked;
    Event<const ImpressionData*> OnImpression;

    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();

    const std::string& adUnitId() const { return _adUnitId; }
    BannerAdSize size() const { return _size; }
    AdPosition position() const { return _position; }
    bool visible() const { return _visible; }
    bool loaded() const { return _loaded; }
    bool destroyed() const { return _destroyed; }

private:
    friend class FakeAdNetwork;
    friend class PageAdNetwork;
    std::string _adUnitId;
    BannerAdSize _size;
    AdPosition _position;
    bool _visible = false;
    bool _loaded = false;
    bool _destroyed = false;
    std::shared_ptr<bool> _alive;
};

/// The app going to or coming back from the background.
struct AppStateObserver {
    /// Argument: the app is now in the background.
    static Event<bool>& OnAppStateChanged();
    static void Notify(bool isInBackground) { OnAppStateChanged().Invoke(isInBackground); }
};

struct ScreenUtils {
    /// Width of the screen's safe area in pixels and the pixels per density-independent
    /// pixel; set by the program from its window, fixed values headless.
    static inline float safeAreaWidth = 1280.0f;
    static inline float density = 1.0f;
    static int ConvertPixelsToDp(int pixels);
};

/// What the layer asks of the network behind it.
class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    virtual void Load(AdLoader& loader, const AdRequestConfiguration& config) = 0;
    virtual void Show(FullscreenAd& ad) = 0;
    virtual void LoadBanner(Banner& banner) = 0;
    virtual void Advance(double seconds) = 0;
    /// A banner is on screen now (the canvases keep its strip free).
    virtual bool bannerVisible() const { return false; }
};

class MobileAds {
public:
    static void SetAgeRestrictedUser(bool value) { _ageRestricted = value; }
    static bool ageRestrictedUser() { return _ageRestricted; }

    /// The network in use; a FakeAdNetwork until another is installed.
    static AdNetwork& Network();
    static void SetNetwork(std::unique_ptr<AdNetwork> network);
    /// Installs a fresh fake with default settings and returns it (tests, start-up).
    static class FakeAdNetwork& UseFake();

    /// Runs the network's callbacks that are due. Called by every adapter each frame; only the
    /// first call of a frame advances, by the frame's unscaled time.
    static void Tick(World& world);

private:
    static inline bool _ageRestricted = false;
};

/// A network in memory. Loads finish loadDelay seconds after they are asked for; a show
/// reports shown and an impression showDelay seconds later, then (rewarded) the unit's
/// reward and the dismissal watchTime seconds after that. Time passes only in Advance.
class FakeAdNetwork : public AdNetwork {
public:
    struct KindSettings {
        double loadDelay = 0.5;
        double showDelay = 0.1;
        double watchTime = 5.0;
        std::optional<std::string> failLoad;  // message of every load failure while set
        std::optional<std::string> failShow;
        std::optional<std::string> impression = std::string("{\"currency\":\"RUB\",\"revenue\":\"0.01\"}");
    };

    FakeAdNetwork();

    KindSettings& Settings(AdKind kind) { return _settings[static_cast<int>(kind)]; }
    /// The reward a rewarded unit pays.
    void SetReward(const std::string& adUnitId, Reward reward) { _rewards[adUnitId] = std::move(reward); }

    void Load(AdLoader& loader, const AdRequestConfiguration& config) override;
    void Show(FullscreenAd& ad) override;
    void LoadBanner(Banner& banner) override;
    void Advance(double seconds) override;

    /// The player taps the advertisement on screen (a shown one, else the visible banner).
    void Click();
    /// The full-screen advertisement on screen now, or null; what the stand-in draws.
    std::shared_ptr<const FullscreenAd> onScreen() const { return _onScreen.lock(); }
    /// Seconds until the advertisement on screen closes by itself (0 without one).
    double secondsLeft() const;
    /// The player closes the advertisement on screen: dismissed at once; a rewarded one
    /// closed before its end pays nothing.
    void CloseOnScreen();
    /// A loaded banner is shown now.
    bool bannerVisible() const override;
    /// The player leaves for the advertiser's page and comes back (banners).
    void LeaveAndReturn();

    /// Every unit asked for, in order, and the age flag at the time.
    struct LoadRecord {
        AdKind kind;
        std::string adUnitId;
        bool ageRestricted;
    };
    const std::vector<LoadRecord>& loads() const { return _loads; }
    size_t pending() const { return _queue.size(); }
    double now() const { return _now; }

private:
    struct Pending {
        double due;
        uint64_t order;
        std::function<void()> run;
    };
    void After(double delay, std::function<void()> run);

    KindSettings _settings[4];
    std::map<std::string, Reward> _rewards;
    std::vector<Pending> _queue;
    std::vector<LoadRecord> _loads;
    std::weak_ptr<FullscreenAd> _onScreen;
    double _onScreenUntil = 0;
    std::vector<std::pair<std::weak_ptr<bool>, Banner*>> _banners;
    double _now = 0;
    uint64_t _order = 0;
};

/// A unit identifier has the form "R-M-<partner>-<serial>".
bool IsValidAdUnitId(const std::string& id);

}  // namespace brisko
