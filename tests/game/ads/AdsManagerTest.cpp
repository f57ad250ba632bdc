// The scheduler's clocks, its overlay, its coin-offer view and countdown screen, and what it
// provides to the rest of the game (overlay gate members, hooks).
#include "AdsTestWorld.h"
#include "game/ads/AdUnits.h"
#include "game/ads/AdsButtonView.h"
#include "game/ads/AdsManager.h"
#include "game/ads/AdsScreen.h"
#include "game/ads/YandexAdsInterstitial.h"
#include "game/ads/YandexAdsRewardedAd.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;
using Lines = std::vector<std::string>;

namespace {

// Fixture whose scene is built by each test through LoadScheduler, because the clocks under test
// depend on the fields passed in. `ads` stays null until that call. The scene wires no dismissal
// event to the scheduler, so a test ends an advertisement itself by calling AdsWasShowed.
class AdsManagerTest : public AdsTest {
protected:
    /// Scheduler with adapters (and the overlay unless told not to), the coin offer and the
    /// countdown screen.
    void LoadScheduler(json fields, bool overlay = true) {
        // The field and the root object appended further down belong together: the path "Overlay"
        // must match that object's name.
        if (overlay) fields["_adsScreen"] = "Overlay";
        // Both adapters sit on the scheduler's own object. The offer view is on "Offer" and
        // switches its two children, so those can be inactive while the view itself stays active.
        json objects = json::array({Scheduler(fields, json::array({{{"type", "YandexAdsInterstitial"}},
                                                                   {{"type", "YandexAdsRewardedAd"}}})),
                                    {{"name", "Countdown"}, {"components", {{{"type", "AdsScreen"}, {"_time", 3}}}}},
                                    {{"name", "Offer"},
                                     {"components", {{{"type", "AdsButtonView"}, {"Parent", "Offer"}, {"_timer", "Offer/Timer"},
                                                      {"_button", "Offer/Button"}, {"_textTime", "Offer/Timer/Text"}}}},
                                     {"children", {{{"name", "Timer"},
                                                    {"children", {{{"name", "Text"}, {"components", {{{"type", "Text"}}}}}}}},
                                                   {{"name", "Button"}}}}}});
        if (overlay) objects.push_back(Overlay());
        Load(objects);
        ads = AdsManager::Instance.get();
        ASSERT_NE(ads, nullptr);
        // Attached after the scene has loaded, so `switched` counts from zero for what the test
        // does.
        ads->OnAdsSwitched.AddListener([this] { ++switched; });
        Frame();
    }
    // The lookup is dereferenced directly, so this is for scenes loaded with the overlay.
    bool OverlayShown() { return w.FindByPath("Overlay")->activeSelf(); }
    // The fake keeps a running list of requests, so expected counts add up over the whole test.
    size_t Loads() const { return fake->loads().size(); }

    AdsManager* ads = nullptr;
    int switched = 0;
};

}  // namespace

TEST_F(AdsManagerTest, CheckpointOffersAreSpacedByTheCoolDown) {
    // The clock starts equal to its period, so the first offer is due without waiting.
    LoadScheduler({{"_timeBetweenCheckpoints", 2}, {"_timeBetweenCheckpointsCur", 2}});
    ads->ShowFullscreenButton();
    EXPECT_EQ(Loads(), 1u);
    EXPECT_EQ(fake->loads()[0].adUnitId, AdUnits::interstitial);
    EXPECT_EQ(switched, 1);
    EXPECT_TRUE(AdsManager::AdsPlaying());
    // Ends the advertisement by hand; the second switch event marks the overlay going down, as the
    // first marked it coming up.
    ads->AdsWasShowed();
    EXPECT_EQ(switched, 2);
    EXPECT_FALSE(AdsManager::AdsPlaying());

    // The course reaches the offer through its hook; within the cool-down nothing happens.
    Run(1.875);
    // The first offer restarted the clock. 1.875 s is 15 frames of 0.125 s, one frame short of the
    // 2 s cool-down, so this call must be ignored without a request or a switch.
    GameHooks::Call(GameHooks::showFullscreenButton);
    EXPECT_EQ(Loads(), 1u);
    EXPECT_EQ(switched, 2);
    EXPECT_FALSE(AdsManager::AdsPlaying());
    Run(0.125);
    EXPECT_EQ(ads->timeBetweenCheckpointsCur(), 2.0f) << "held at the cool-down once reached";
    // An unbounded clock would read 7 here (2 + 5). Holding it at the period means a long wait
    // earns one offer and not several.
    Run(5);
    EXPECT_EQ(ads->timeBetweenCheckpointsCur(), 2.0f);
    GameHooks::Call(GameHooks::showFullscreenButton);
    EXPECT_EQ(Loads(), 2u);

    // The interstitial shows itself once loaded.
    Run(0.75);
    // Nothing in the test calls a show method: the line appears because the finished load leads on
    // to the show.
    EXPECT_TRUE(log->Contains("YandexMobileAds: HandleAdShown event received"));
}

TEST_F(AdsManagerTest, TheOverlayFollowsThePlayingAdvertisement) {
    LoadScheduler({});
    // Without a key: the overlay only, no request, and it stays until the ad is over.
    ads->ShowRewardedAd();
    EXPECT_TRUE(OverlayShown());
    EXPECT_TRUE(OverlayGate::IsUp(OverlayMember::AdPlaying));
    // 800 frames without a timeout: with no request made, no network event can end this state
    // either.
    Run(100);
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(Loads(), 0u);
    EXPECT_FALSE(ads->isReward());

    // The settings screen hides it while it is up.
    bool settings = true;
    // The provider reads a local by reference. No frame runs after the test body, and the base
    // fixture's destructor replaces the provider before the world is destroyed.
    OverlayGate::Provide(OverlayMember::SettingScreen, [&] { return settings; });
    Frame();
    EXPECT_FALSE(OverlayShown());
    // Hiding the overlay is only visual. The playing state is kept, which is how the overlay can
    // return once the settings screen closes.
    EXPECT_TRUE(AdsManager::AdsPlaying());
    settings = false;
    Frame();
    EXPECT_TRUE(OverlayShown());
    ads->AdsWasShowed();
    EXPECT_FALSE(OverlayShown());
    // One more frame shows that the per-frame overlay update does not bring it back after the
    // advertisement has ended.
    Frame();
    EXPECT_FALSE(OverlayShown());
    EXPECT_FALSE(OverlayGate::IsUp(OverlayMember::AdPlaying));

    // The hook: an empty key is the unkeyed form, a key also asks for its unit.
    GameHooks::showRewardedAd("");
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(Loads(), 0u);
    ads->AdsWasShowed();
    GameHooks::showRewardedAd("coins");
    EXPECT_TRUE(OverlayShown());
    EXPECT_TRUE(ads->isReward());
    ASSERT_EQ(Loads(), 1u);
    EXPECT_EQ(fake->loads()[0].adUnitId, AdUnits::rewardedCoins);
    ads->AdsWasShowed();
    // Raises the overlay but makes no request, so the count stays at the one keyed load.
    ads->ShowFullscreen();
    EXPECT_TRUE(AdsManager::AdsPlaying());
    EXPECT_EQ(Loads(), 1u);
}

TEST_F(AdsManagerTest, WithoutAnOverlayNothingPlaysButRequestsAreMade) {
    // The checkpoint clock is again due at once, so the button call below gets as far as its
    // request.
    LoadScheduler({{"_timeBetweenCheckpoints", 1}, {"_timeBetweenCheckpointsCur", 1}}, false);
    ads->ShowRewardedAd("coins");
    ads->ShowFullscreenButton();
    ads->ShowRewardedAd();
    ads->ShowFullscreen();
    EXPECT_FALSE(AdsManager::AdsPlaying());
    // One load from the "coins" key and one from the checkpoint button; the two calls without a
    // key or button add none.
    EXPECT_EQ(Loads(), 2u);
    ads->AdsWasShowed();
    EXPECT_EQ(switched, 0) << "no overlay, nothing to switch";
}

TEST_F(AdsManagerTest, TheCoinRewardPausesTheOfferWithATimer) {
    LoadScheduler({{"_timeRewarded", 60}});
    auto* timer = w.FindByPath("Offer/Timer");
    auto* button = w.FindByPath("Offer/Button");
    auto* text = Find<Text>("Offer/Timer/Text");
    EXPECT_FALSE(timer->activeSelf());
    EXPECT_TRUE(button->activeSelf());

    // No coin request before: nothing starts.
    log->Clear();
    ads->GetReward();
    EXPECT_FALSE(ads->IsPaused());
    // The first line matches isReward on entry, the second matches isReward and IsPaused
    // afterwards. Here no coin request was made, so all three are false.
    EXPECT_EQ(AdLines(), (Lines{"False", "False False"}));

    // Another offer's keyed request does not pause the coin offer.
    ads->ShowRewardedAd("pesel");
    EXPECT_EQ(fake->loads().back().adUnitId, AdUnits::rewardedPesel);
    // The "pesel" request made a load but left the coin flag unset, so this reward finds nothing
    // to start.
    ads->GetReward();
    EXPECT_FALSE(ads->IsPaused());

    ads->ShowRewardedAd("coins");
    log->Clear();
    ads->GetReward();
    EXPECT_TRUE(ads->IsPaused());
    EXPECT_FALSE(ads->isReward());
    // The flag was true on entry, is used up by the call, and the pause is now on: "True", then
    // "False True".
    EXPECT_EQ(AdLines(), (Lines{"True", "False True"}));
    // A repeated reward finds the flag already cleared; it neither lifts the pause nor needs a new
    // request to keep it.
    ads->GetReward();
    EXPECT_TRUE(ads->IsPaused());

    // `at` is seconds since the reward, not a step length; the loop runs the difference from the
    // previous mark.
    struct Mark {
        double at;
        const char* text;
    };
    double now = 0;
    // The label shows whole seconds elapsed, cut down and padded to two digits: 9.875 gives
    // "09/60", and one frame later 10 gives "10/60".
    for (const Mark& m : {Mark{0.125, "00/60"}, Mark{9.875, "09/60"}, Mark{10, "10/60"}, Mark{59.875, "59/60"}}) {
        Run(m.at - now);
        now = m.at;
        EXPECT_TRUE(timer->activeSelf()) << m.at;
        EXPECT_FALSE(button->activeSelf()) << m.at;
        EXPECT_EQ(text->text, m.text) << m.at;
    }
    // Goes from 59.875 to 60.125, one frame past the limit, so the check does not depend on
    // whether the pause ends at 60 exactly or just after.
    Run(0.25);
    EXPECT_FALSE(ads->IsPaused());
    EXPECT_FALSE(timer->activeSelf());
    EXPECT_TRUE(button->activeSelf());
    EXPECT_EQ(ads->timeRewardedCur(), 0.0f);
}

TEST_F(AdsManagerTest, TheCountdownScreenComesEveryPeriodAndCallsTimeOnce) {
    LoadScheduler({{"_timeFullScreen", 5}});
    auto* screen = AdsScreen::Instance.get();
    ASSERT_NE(screen, nullptr);
    int timeUp = 0;
    screen->OnTimeIsUp.AddListener([&] { ++timeUp; });
    EXPECT_FALSE(AdsScreen::IsActive()) << "starts hidden";
    // The checks after 4.875 s and 5.125 s bracket the 5 s period.
    Run(4.875);
    EXPECT_FALSE(AdsScreen::IsActive());
    Run(0.25);
    EXPECT_TRUE(AdsScreen::IsActive());
    EXPECT_TRUE(OverlayGate::IsUp(OverlayMember::AdsScreen));
    // The screen's own 3 s countdown starts when it opens; this run stops just before its end and
    // the next half second passes it.
    Run(2.75);
    EXPECT_EQ(timeUp, 0);
    Run(0.5);
    EXPECT_EQ(timeUp, 1);
    Run(30);  // up for several more periods: still once
    EXPECT_EQ(timeUp, 1);

    // Hidden and shown again, it counts from the start.
    screen->gameObject().SetActive(false);
    // Deactivating the object clears the countdown, so a later showing does not start from a
    // finished clock.
    EXPECT_EQ(screen->timeCur, 0.0f);
    // Ten seconds cover one full period and one countdown (5 + 3), but not a second countdown
    // after that.
    Run(10);
    EXPECT_TRUE(AdsScreen::IsActive());
    EXPECT_EQ(timeUp, 2);
}

TEST_F(AdsManagerTest, NoPeriodNoCountdown) {
    // A zero period switches the feature off: the clock stays at 0 and the screen does not open on
    // each frame.
    LoadScheduler({{"_timeFullScreen", 0}});
    Run(120);
    EXPECT_FALSE(AdsScreen::IsActive());
    EXPECT_EQ(ads->timeFullScreenCur(), 0.0f);
}

TEST_F(AdsManagerTest, GateMembersAndHooksLastAsLongAsTheirComponents) {
    LoadScheduler({});
    EXPECT_TRUE(OverlayGate::IsUp(OverlayMember::AdsButtonView));
    // The gate member follows the view's active state, and comes back when the object is
    // reactivated.
    w.FindByPath("Offer")->SetActive(false);
    EXPECT_FALSE(OverlayGate::IsUp(OverlayMember::AdsButtonView));
    w.FindByPath("Offer")->SetActive(true);
    // Opened directly to raise its gate member without waiting for a period.
    w.FindByPath("Countdown")->SetActive(true);
    ads->ShowRewardedAd();
    EXPECT_TRUE(OverlayGate::IsUp(OverlayMember::AdPlaying));
    EXPECT_TRUE(OverlayGate::IsUp(OverlayMember::AdsScreen));
    EXPECT_TRUE(GameHooks::showFullscreenButton && GameHooks::showRewardedAd);

    // With the providers gone, their gate members and hooks must go too, or the static gate and
    // hooks would still refer to destroyed components.
    for (const char* path : {"Ads", "Countdown", "Offer"}) w.Destroy(w.FindByPath(path));
    Frame();
    for (OverlayMember m : {OverlayMember::AdPlaying, OverlayMember::AdsScreen, OverlayMember::AdsButtonView})
        EXPECT_FALSE(OverlayGate::IsUp(m)) << OverlayGate::Name(m);
    EXPECT_FALSE(GameHooks::showFullscreenButton);
    EXPECT_FALSE(GameHooks::showRewardedAd);
    // An empty hook is a valid argument to Call: this passes by returning normally.
    GameHooks::Call(GameHooks::showFullscreenButton);
}
