// What the player sees of the stand-in network: the advertisement's panel with its
// countdown and close button, the banner's strip and the room the canvases leave for it,
// and the countdown screen's labels.
#include "AdsTestWorld.h"
#include "game/ads/AdStandIn.h"
#include "game/ads/AdUnits.h"
#include "game/ads/AdsScreen.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;

namespace {

class AdStandInTest : public AdsTest {
protected:
    // The reserved strip is static and outlives the test's world. Clearing it keeps a test that
    // stops with a banner showing from shrinking the canvases of the next one.
    ~AdStandInTest() override { Canvas::reservedBottom = 0; }
    void LoadStandIn() {
        Load(json::parse(R"([
          {"name": "StandIn", "components": [{"type": "AdStandIn", "_screen": "StandIn/Screen",
             "_countdown": "StandIn/Screen/Countdown", "_banner": "StandIn/Banner", "_bannerHeight": 0.1}],
           "children": [{"name": "Screen", "active": false, "children": [{"name": "Countdown",
                           "components": [{"type": "Text"}]}]},
                        {"name": "Banner", "active": false}]}])"));
    }
    // This reads the object's own switch, not whether its parents are active. The path has to
    // exist, since the result is used unchecked.
    bool Shown(const std::string& path) { return w.FindByPath(path)->activeSelf(); }
    std::shared_ptr<FullscreenAd> LoadedRewarded() {
        std::shared_ptr<FullscreenAd> ad;
        loader.OnAdLoaded.AddListener([&](std::shared_ptr<FullscreenAd> a) { ad = std::move(a); });
        loader.LoadAd({AdUnits::rewardedCoins});
        Run(0.5);
        return ad;
    }
    AdLoader loader{AdKind::Rewarded};
};

}  // namespace

TEST_F(AdStandInTest, APlayingAdvertisementShowsItsPanelCountdownAndCloses) {
    LoadStandIn();
    fake->Settings(AdKind::Rewarded).watchTime = 5;
    auto ad = LoadedRewarded();
    ASSERT_NE(ad, nullptr);
    std::vector<std::string> seen;
    ad->OnRewarded.AddListener([&](Reward r) { seen.push_back("reward " + r.type); });
    ad->OnAdDismissed.AddListener([&] { seen.push_back("dismissed"); });
    EXPECT_FALSE(Shown("StandIn/Screen")) << "nothing on screen while it loads";
    ad->Show();
    Run(0.25);
    EXPECT_TRUE(Shown("StandIn/Screen"));
    // At most a quarter of a second has been watched, so between 4.75 and 5 seconds remain. Two
    // seconds later it is between 2.75 and 3, and the label reads 3: the part second is not cut
    // off.
    EXPECT_EQ(Find<Text>("StandIn/Screen/Countdown")->text, "5");
    Run(2.0);
    EXPECT_EQ(Find<Text>("StandIn/Screen/Countdown")->text, "3");

    // Closed by the player before its end: dismissed at once, and a rewarded one pays nothing.
    Find<AdStandIn>("StandIn")->Close();
    // This runs past the moment the advertisement would have ended by itself, so a reward still
    // scheduled after the early close would turn up in the list.
    Run(5.0);
    EXPECT_EQ(seen, std::vector<std::string>{"dismissed"});
    EXPECT_FALSE(Shown("StandIn/Screen"));

    // Watched to the end, it pays and closes by itself.
    seen.clear();
    auto second = LoadedRewarded();
    second->OnRewarded.AddListener([&](Reward r) { seen.push_back("reward " + r.type); });
    second->OnAdDismissed.AddListener([&] { seen.push_back("dismissed"); });
    second->Show();
    // Half a second more than the watch time leaves room for the show delay. The reward has to
    // come before the dismissal.
    Run(5.5);
    EXPECT_EQ(seen, (std::vector<std::string>{"reward Coin", "dismissed"}));
    EXPECT_FALSE(Shown("StandIn/Screen"));
}

TEST_F(AdStandInTest, AShownBannerTakesTheBottomStripFromTheCanvases) {
    LoadStandIn();
    Banner banner(AdUnits::banner, BannerAdSize::StickySize(320), AdPosition::BottomCenter);
    banner.LoadAd({});
    Run(1.0);
    EXPECT_FALSE(Shown("StandIn/Banner")) << "loaded but not shown";
    EXPECT_EQ(Canvas::reservedBottom, 0.0f);
    banner.Show();
    Frame();
    EXPECT_TRUE(Shown("StandIn/Banner"));
    EXPECT_FLOAT_EQ(Canvas::reservedBottom, 0.1f);
    banner.Hide();
    Frame();
    EXPECT_FALSE(Shown("StandIn/Banner"));
    // The space must go back to exactly zero, or the canvases would stay short with no banner
    // under them.
    EXPECT_EQ(Canvas::reservedBottom, 0.0f);
}

// "Ads in 3", "in 2", "in 1", then "Ads" once the time is up.
TEST_F(AdStandInTest, TheCountdownShowsOneLabelPerSecond) {
    // Three seconds need four steps: one label for each second and a last one for when the time is
    // up.
    Load(json::parse(R"([{"name": "Countdown", "components": [{"type": "AdsScreen", "_time": 3},
        {"type": "AdsCountdownSteps", "_steps": ["Countdown/In3", "Countdown/In2", "Countdown/In1", "Countdown/Now"]}],
        "children": [{"name": "In3"}, {"name": "In2"}, {"name": "In1"}, {"name": "Now"}]}])"));
    Frame();  // the screen starts hidden
    w.FindByPath("Countdown")->SetActive(true);
    // Joins the names of all active labels. Two showing at once would read "In3In2" and none would
    // read as empty, so either fault breaks the expected sequence.
    auto shown = [&] {
        std::string out;
        for (const char* n : {"In3", "In2", "In1", "Now"})
            if (Shown(std::string("Countdown/") + n)) out += n;
        return out;
    };
    std::vector<std::string> seen;
    for (int i = 0; i < 30; ++i) {
        Frame();
        // Only changes are kept, which makes the result independent of how many frames a label
        // stays up. A label that came back would appear as an extra entry.
        if (seen.empty() || seen.back() != shown()) seen.push_back(shown());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"In3", "In2", "In1", "Now"}));
}
