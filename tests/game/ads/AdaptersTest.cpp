// The adapters: what they load, when they show, the log lines they write, the scheduler
// events they raise, and that they leave nothing behind when destroyed.
#include <algorithm>
#include <stdexcept>

#include "AdsTestWorld.h"
#include "game/ads/AdUnits.h"
#include "game/ads/AdsManager.h"
#include "game/ads/YandexAdsInterstitial.h"
#include "game/ads/YandexAdsRewardedAd.h"
#include "game/ads/YandexAppOpenAd.h"
#include "game/ads/YandexBanner.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;
using Lines = std::vector<std::string>;

namespace {

class AdaptersTest : public AdsTest {
protected:
    /// The scheduler (no overlay) and the three full-screen adapters; every scheduler event
    /// is recorded by name.
    void LoadAdapters(bool appOpen = false) {
        json objects = json::array({Scheduler({}),
                                    {{"name", "Interstitial"}, {"components", {{{"type", "YandexAdsInterstitial"}}}}},
                                    {{"name", "Rewarded"}, {"components", {{{"type", "YandexAdsRewardedAd"}}}}}});
        // The app-open adapter is optional because it asks for an advertisement as soon as it is
        // created, which adds a load, log lines and a "loaded" event to whatever the test does.
        if (appOpen) objects.push_back({{"name", "AppOpen"}, {"components", {{{"type", "YandexAppOpenAd"}}}}});
        Load(objects);
        ads = AdsManager::Instance.get();
        ASSERT_NE(ads, nullptr);
        // Builds a listener that records a fixed name. It keeps the bare pointer, so it has to be
        // given string literals.
        auto note = [this](const char* what) { return [this, what] { events.push_back(what); }; };
        ads->OnFailedToLoad.AddListener(note("failed to load"));
        ads->OnLoadComplete.AddListener(note("loaded"));
        ads->OnImpression.AddListener(note("impression"));
        ads->OnDismissed.AddListener(note("dismissed"));
        ads->OnFailedToShow.AddListener(note("failed to show"));
        ads->OnClicked.AddListener(note("clicked"));
        ads->OnShow.AddListener([this](bool b) { events.push_back(b ? "show true" : "show false"); });
        ads->OnReward.AddListener([this](int n, std::string t) { events.push_back("reward " + std::to_string(n) + " " + t); });
        Frame();
        // Drops the log lines of the start-up. The fake's list of loads is kept, so an app-open
        // request made at creation still counts there.
        log->Clear();
    }

    // Not owned: the scheduler belongs to the loaded objects. It is null until LoadAdapters has
    // run.
    AdsManager* ads = nullptr;
    Lines events;
};

}  // namespace

TEST_F(AdaptersTest, CoinsLoadTheirUnitShowAtOnceAndRelayTheReward) {
    LoadAdapters();
    YandexAdsRewardedAd* rewarded = YandexAdsRewardedAd::Instance.get();
    ASSERT_NE(rewarded, nullptr);
    EXPECT_EQ(rewarded->adUnitIds().size(), 3u);

    // The log gets a "not ready yet" line from this call, but the scheduler must hear nothing: an
    // empty slot at the time of a request is normal.
    rewarded->RequestRewardedAd("coins");
    ASSERT_EQ(fake->loads().size(), 1u);
    EXPECT_EQ(fake->loads()[0].adUnitId, AdUnits::rewardedCoins);
    EXPECT_TRUE(fake->loads()[0].ageRestricted);
    EXPECT_TRUE(events.empty()) << "asking for an advertisement is not a failure";

    Run(0.5);
    EXPECT_TRUE(rewarded->HasAd());
    // Nobody calls a show method here. The loaded advertisement goes up by itself, and this step
    // carries it past the show delay so that the click has something to land on.
    Run(0.125);
    fake->Click();
    Run(5);
    // "show true" comes with the load, ahead of "loaded", and "show false" comes once the
    // advertisement is on screen. The amount of 50 belongs to the coins unit; the life unit pays 1
    // in the fake's own test.
    EXPECT_EQ(events, (Lines{"show true", "loaded", "show false", "impression", "clicked", "reward 50 Coin", "dismissed"}));
    EXPECT_EQ(AdLines(), (Lines{"RewardedAd is not ready yet", "Rewarded Ad is requested", "HandleAdLoaded event received",
                                "HandleAdShown event received",
                                "HandleImpression event received with data: " + *FakeAdNetwork::KindSettings{}.impression,
                                "HandleAdClicked event received", "HandleRewarded event received: amout = 50, type = Coin",
                                "HandleAdDismissed event received"}));
    // Even the "not ready yet" line is plain information, not a warning.
    for (auto& e : log->Entries()) EXPECT_EQ(e.level, LogLevel::Info) << e.text;
    EXPECT_FALSE(rewarded->HasAd());
    Run(10);
    EXPECT_EQ(fake->loads().size(), 1u) << "a dismissal asks for nothing new";

    // The unkeyed request loads the default unit.
    rewarded->RequestRewardedAd();
    EXPECT_EQ(fake->loads().back().adUnitId, AdUnits::rewarded);
}

TEST_F(AdaptersTest, LoadFailuresReachTheSchedulerOncePerFailure) {
    LoadAdapters(true);
    // Lets the app-open load made at creation land before the failures are switched on; otherwise
    // it could be counted among them.
    Run(1);
    EXPECT_EQ(events, (Lines{"loaded"})) << "the app-open request at creation is not a failure";
    events.clear();
    for (AdKind kind : {AdKind::Interstitial, AdKind::Rewarded, AdKind::AppOpen}) fake->Settings(kind).failLoad = "No fill";
    auto* appOpen = Find<YandexAppOpenAd>("AppOpen");
    int ownFailures = 0;
    appOpen->OnFailedToLoad.AddListener([&] { ++ownFailures; });

    YandexAdsInterstitial::Instance->RequestInterstitial();
    YandexAdsRewardedAd::Instance->RequestRewardedAd("life");
    // This second rewarded request is made while the first is still pending. Both have to report
    // their failure, which is how three adapters come to four events.
    YandexAdsRewardedAd::Instance->RequestRewardedAd();
    appOpen->RequestAppOpenAd();
    // Network failures arrive with time, not inside the request itself.
    EXPECT_TRUE(events.empty());
    Run(1);
    EXPECT_EQ(events, (Lines(4, "failed to load")));
    // The app-open adapter raises its own event as well as the scheduler's, once for its one
    // failed request.
    EXPECT_EQ(ownFailures, 1);
    const Lines lines = AdLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "HandleAdFailedToLoad event received with message: No fill"), 4);

    // A key without a unit: an error, no load, and the failure lets the overlay go.
    const size_t loads = fake->loads().size();
    events.clear();
    // No time passes before the checks: an unknown key is reported inside the call, unlike a
    // failure from the network. Without that event the scheduler would go on waiting for a load
    // that was never started.
    YandexAdsRewardedAd::Instance->RequestRewardedAd("gems");
    EXPECT_EQ(fake->loads().size(), loads);
    EXPECT_EQ(events, (Lines{"failed to load"}));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "YandexMobileAds: no rewarded unit for key \"gems\""));
}

TEST_F(AdaptersTest, ShowingWithNothingLoadedOnlyLogs) {
    LoadAdapters();
    YandexAdsInterstitial::Instance->ShowInterstitial();
    YandexAdsRewardedAd::Instance->ShowRewardedAd();
    // Gives anything delayed a chance to show up. A show call with nothing loaded must neither
    // raise "failed to show" nor start a load.
    Run(1);
    EXPECT_EQ(AdLines(), (Lines{"Interstitial is not ready yet", "RewardedAd is not ready yet"}));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(fake->loads().empty());
}

TEST_F(AdaptersTest, TheAppOpenAdWaitsForTheReturnToTheForeground) {
    LoadAdapters(true);
    auto* appOpen = Find<YandexAppOpenAd>("AppOpen");
    ASSERT_EQ(fake->loads().size(), 1u) << "requested at once when created";
    EXPECT_EQ(fake->loads()[0].adUnitId, AdUnits::appOpen);
    Run(2);
    EXPECT_TRUE(appOpen->HasAd());
    EXPECT_EQ(events, (Lines{"loaded"})) << "not shown at load time";

    // True means the game went to the background and false that it came back. Only the return
    // shows the advertisement, so the first notice changes nothing.
    AppStateObserver::Notify(true);
    Run(1);
    EXPECT_EQ(events, (Lines{"loaded"}));
    AppStateObserver::Notify(false);
    // Long enough for the show delay but not for the whole advertisement, so the click reaches it
    // while it is on screen.
    Run(0.25);
    fake->Click();
    EXPECT_EQ(events, (Lines{"loaded", "show false", "impression"})) << "an app-open click is only logged";
    EXPECT_TRUE(log->Contains("YandexMobileAds: HandleAdClicked event received"));
    // Once dismissed, the advertisement is no longer held.
    Run(5);
    EXPECT_FALSE(appOpen->HasAd());
    AppStateObserver::Notify(false);
    EXPECT_TRUE(log->Contains("YandexMobileAds: HandleAdDismissed event received"));

    // A listener that throws on failure does not take the adapter down.
    fake->Settings(AdKind::AppOpen).failLoad = "offline";
    // The exception has to stop inside the adapter: it ends up as a warning carrying the
    // exception's text instead of passing through the network's callback.
    appOpen->OnFailedToLoad.AddListener([]() { throw std::runtime_error("listener broke"); });
    appOpen->RequestAppOpenAd();
    Run(1);
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "YandexMobileAds: a failed-to-load listener failed: listener broke"));
}

TEST_F(AdaptersTest, DestroyedAdaptersHearNothingMore) {
    LoadAdapters(true);
    // One holds nothing, one has a load under way, one is showing.
    w.Destroy(w.FindByPath("AppOpen"));
    // Destruction is completed by the frame, so it has to pass before the pending load is allowed
    // to land.
    Frame();
    Run(2);  // the app-open load lands with no one to hear it
    YandexAdsInterstitial::Instance->RequestInterstitial();
    YandexAdsRewardedAd::Instance->RequestRewardedAd("coins");
    // The same 0.625 seconds as in the coins test: half a second to load and the rest to get on
    // screen, so the rewarded adapter is destroyed in the middle of a showing.
    Run(0.625);
    ASSERT_TRUE(YandexAdsRewardedAd::Instance->HasAd());
    // Asked for right before the destruction, so that this adapter goes away with a load still
    // pending.
    YandexAdsInterstitial::Instance->RequestInterstitial();
    w.Destroy(w.FindByPath("Interstitial"));
    w.Destroy(w.FindByPath("Rewarded"));
    Frame();
    // The shared instance pointers must empty themselves, since other code reaches the adapters
    // through them.
    EXPECT_EQ(YandexAdsInterstitial::Instance.get(), nullptr);
    EXPECT_EQ(YandexAdsRewardedAd::Instance.get(), nullptr);
    events.clear();
    log->Clear();
    // The clock is moved directly because the adapters that would pass time on to the network are
    // gone. Twenty seconds cover both the pending load and the rest of the showing.
    MobileAds::Network().Advance(20);
    AppStateObserver::Notify(false);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(AdLines().empty());

    // The scheduler's calls into absent adapters are skipped.
    ads->ShowRewardedAd("coins");
    ads->ShowFullscreenButton();
    Run(1);
}

TEST_F(AdaptersTest, TheBannerStaysWhileEnabled) {
    // Set before loading because the adapter fixes the banner's size when it is created. 1281.9 is
    // cut to 1281 whole pixels, and 1281 / 2 = 640.5 is cut to 640.
    ScreenUtils::safeAreaWidth = 1281.9f;
    ScreenUtils::density = 2.0f;
    // No scheduler is loaded: the banner adapter works without one.
    Load(json::array({{{"name", "Banner"}, {"components", {{{"type", "YandexBanner"}}}}}}));
    auto* adapter = Find<YandexBanner>("Banner");
    const Banner* banner = adapter->banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->adUnitId(), AdUnits::banner);
    EXPECT_EQ(banner->size().widthDp, 640) << "the safe area's whole pixels in density-independent pixels";
    EXPECT_EQ(banner->position(), AdPosition::BottomCenter);
    EXPECT_TRUE(MobileAds::ageRestrictedUser());
    EXPECT_FALSE(banner->visible());
    Run(0.5);
    // An enabled adapter shows its banner as soon as the load lands, with no call from outside.
    EXPECT_TRUE(banner->visible());
    fake->Click();
    fake->LeaveAndReturn();

    adapter->SetEnabled(false);
    EXPECT_FALSE(banner->visible());
    adapter->SetEnabled(true);
    EXPECT_TRUE(banner->visible());
    EXPECT_EQ(adapter->banner(), banner) << "a held banner is shown again, not asked for anew";
    EXPECT_EQ(fake->loads().size(), 1u);
    // Called directly to cover an impression without data, which must be logged as "null" and not
    // dereferenced.
    adapter->HandleImpression(nullptr);
    EXPECT_EQ(AdLines(), (Lines{"Banner is requested", "HandleAdLoaded event received",
                                "HandleImpression event received with data: " + *FakeAdNetwork::KindSettings{}.impression,
                                "HandleAdClicked event received", "HandleLeftApplication event received",
                                "HandleReturnedToApplication event received", "HandleImpression event received with data: null"}));

    // Failure, and a load that lands while the adapter is off, stays hidden.
    log->Clear();
    // Has to be set before loading, since the adapter requests its banner while it is being
    // created.
    fake->Settings(AdKind::Banner).failLoad = "No fill";
    Load(json::array({{{"name", "Banner"}, {"components", {{{"type", "YandexBanner"}}}}}}));
    Run(1);
    EXPECT_EQ(AdLines(), (Lines{"Banner is requested", "HandleAdFailedToLoad event received with message: No fill"}));
    fake->Settings(AdKind::Banner).failLoad.reset();
    Load(json::array({{{"name", "Banner"}, {"components", {{{"type", "YandexBanner"}}}}}}));
    adapter = Find<YandexBanner>("Banner");
    // Switched off before any time passes, so the load is still pending and lands on a disabled
    // adapter.
    adapter->SetEnabled(false);
    MobileAds::Network().Advance(1);  // nothing ticks the network while the adapter is off
    // Being loaded and being visible are separate states: the banner is kept, ready for when the
    // adapter is enabled, but must not appear now.
    EXPECT_TRUE(adapter->banner()->loaded());
    EXPECT_FALSE(adapter->banner()->visible());
}
