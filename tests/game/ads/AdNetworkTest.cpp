// The ad network layer with its fake: exact delays, failures, and callbacks that never
// reach an advertisement or loader that is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ads/AdUnits.h"
#include "game/ads/MobileAds.h"

using namespace brisko;

namespace {

/// Records a full-screen advertisement's callbacks with the fake's clock.
struct Recorder {
    explicit Recorder(FakeAdNetwork& net) : net(net) {}
    // The listeners hold a pointer to this recorder, so it has to stay where it is for as long as
    // the advertisement may still raise callbacks.
    void Watch(FullscreenAd& ad) {
        ad.OnAdShown.AddListener([this] { Add("shown"); });
        // An impression without raw data is noted as a dash. The data pointer itself is read
        // unchecked, so it has to be non-null here.
        ad.OnAdImpression.AddListener([this](const ImpressionData* d) { Add("impression " + d->rawData.value_or("-")); });
        ad.OnRewarded.AddListener([this](Reward r) { Add("reward " + std::to_string(r.amount) + " " + r.type); });
        ad.OnAdDismissed.AddListener([this] { Add("dismissed"); });
        ad.OnAdFailedToShow.AddListener([this](std::string m) { Add("failed to show: " + m); });
        ad.OnAdClicked.AddListener([this] { Add("clicked"); });
    }
    // The time is the network's clock at the moment of the callback. std::to_string gives six
    // decimals, hence "0.750000" for 0.75 in the expected lines.
    void Add(const std::string& what) { events.push_back(std::to_string(net.now()) + " " + what); }
    FakeAdNetwork& net;
    std::vector<std::string> events;
};

}  // namespace

TEST(FakeAdNetwork, LoadAndShowFollowTheirDelaysExactly) {
    FakeAdNetwork& net = MobileAds::UseFake();
    FakeAdNetwork::KindSettings& s = net.Settings(AdKind::Rewarded);
    s.loadDelay = 0.5;
    s.showDelay = 0.25;
    s.watchTime = 4;
    s.impression = "{}";
    AdLoader loader(AdKind::Rewarded);
    std::shared_ptr<FullscreenAd> ad;
    loader.OnAdLoaded.AddListener([&](std::shared_ptr<FullscreenAd> a) { ad = std::move(a); });
    // The flag is set before the request because the recorded load is expected to carry it.
    MobileAds::SetAgeRestrictedUser(true);
    loader.LoadAd({AdUnits::rewardedLife});
    ASSERT_EQ(net.loads().size(), 1u);
    EXPECT_TRUE(net.loads()[0].ageRestricted);

    // 0.375 and 0.125 add up to the load delay of 0.5 without rounding, so the second step lands
    // on the due time itself and the load has to arrive then.
    net.Advance(0.375);
    EXPECT_EQ(ad, nullptr) << "not before its delay";
    net.Advance(0.125);
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->adUnitId(), AdUnits::rewardedLife);

    Recorder rec(net);
    rec.Watch(*ad);
    ad->Show();
    // The load ended at 0.5 and the show delay is 0.25, so the clock stands at 0.75 and the click
    // is stamped with the same time as the showing.
    net.Advance(0.25);
    net.Click();
    // One long step runs to 10.75, yet the reward is stamped 4.75, which is 0.75 plus the watch
    // time of 4. Callbacks must therefore see the clock at their own due time, not at the end of
    // the step.
    net.Advance(10);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"0.750000 shown", "0.750000 impression {}", "0.750000 clicked",
                                                    "4.750000 reward 1 Life", "4.750000 dismissed"}));
    EXPECT_EQ(net.pending(), 0u);
}

TEST(FakeAdNetwork, FailuresAndCallbacksForWhatIsGone) {
    FakeAdNetwork& net = MobileAds::UseFake();
    std::vector<std::string> failures;
    {
        AdLoader loader(AdKind::Interstitial);
        loader.OnAdFailedToLoad.AddListener([&](std::string m) { failures.push_back(m); });
        // A malformed identifier is reported through the same event as a failed load, with the
        // identifier quoted in the message.
        loader.LoadAd({"banner-7"});  // not a unit identifier
        net.Settings(AdKind::Interstitial).failLoad = "No fill";
        loader.LoadAd({AdUnits::interstitial});
        net.Advance(1);
    }
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("invalid ad unit id 'banner-7'"), std::string::npos) << failures[0];
    EXPECT_EQ(failures[1], "No fill");

    // A loader gone before its load ends hears nothing; nothing else breaks.
    net.Settings(AdKind::Interstitial).failLoad.reset();
    auto loader = std::make_unique<AdLoader>(AdKind::Interstitial);
    std::shared_ptr<FullscreenAd> ad;
    loader->OnAdLoaded.AddListener([&](std::shared_ptr<FullscreenAd> a) { ad = std::move(a); });
    loader->LoadAd({AdUnits::interstitial});
    // The load is still pending at this point. Its listener would fill the advertisement pointer,
    // so a pointer that stays null shows that nothing was delivered.
    loader.reset();
    net.Advance(1);
    EXPECT_EQ(ad, nullptr);

    // A second show fails; a destroyed advertisement hears nothing more.
    AdLoader again(AdKind::Interstitial);
    again.OnAdLoaded.AddListener([&](std::shared_ptr<FullscreenAd> a) { ad = std::move(a); });
    again.LoadAd({AdUnits::interstitial});
    net.Advance(1);
    ASSERT_NE(ad, nullptr);
    Recorder rec(net);
    rec.Watch(*ad);
    ad->Show();
    // The second call comes before the first has put anything on screen. It is refused on its own,
    // and the first showing still goes ahead.
    ad->Show();
    net.Advance(1);
    ad->Destroy();
    net.Advance(10);
    // Three steps of one second come before the showing and the default show delay adds 0.1, which
    // gives 3.1. No dismissal follows because the advertisement was destroyed first.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"3.100000 shown", "3.100000 impression " + *FakeAdNetwork::KindSettings{}.impression,
                                                    "3.100000 failed to show: Ad was already shown"}));
}

TEST(FakeAdNetwork, UnitIdentifiers) {
    struct Case {
        const char* id;
        bool valid;
    };
    // A valid identifier is "R-M-" followed by exactly two non-empty groups of digits. The
    // rejected ones include a missing group, an empty group, a third group and a letter among the
    // digits.
    for (const Case& c : {Case{"R-M-2481976-1", true}, Case{"R-M-1-12", true}, Case{"R-M-2481976", false},
                          Case{"R-M--1", false}, Case{"R-M-12-", false}, Case{"R-M-1-2-3", false},
                          Case{"demo-banner-yandex", false}, Case{"R-M-12a-1", false}, Case{"", false}})
        EXPECT_EQ(IsValidAdUnitId(c.id), c.valid) << c.id;
    // A constant that broke the format would fail every load made with it, as "banner-7" does
    // above, so the game's own units go through the same check.
    for (const std::string* unit : {&AdUnits::interstitial, &AdUnits::banner, &AdUnits::appOpen, &AdUnits::rewarded,
                                    &AdUnits::rewardedCoins, &AdUnits::rewardedPesel, &AdUnits::rewardedLife})
        EXPECT_TRUE(IsValidAdUnitId(*unit)) << *unit;
}
