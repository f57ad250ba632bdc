// A small scene wired the way the course wires its scheduler: the reward event reaches the
// wallet, the life manager and the free dog-hat offer, each acting on its own type; the
// dismissal and the failures end the overlay; the reward starts the coin cool-down.
#include "AdsTestWorld.h"
#include "game/ads/AdsManager.h"
#include "game/ui/FrontEndTypes.h"
#include "game/ads/YandexAdsRewardedAd.h"
#include "game/appearance/AppearanceTypes.h"
#include "game/appearance/FreeSkinPesel.h"
#include "game/course/CoinManager.h"
#include "game/course/CourseTypes.h"
#include "game/course/LifeManager.h"
#include "game/course/PlayerProgress.h"

using namespace brisko;
using namespace brisko::test;

namespace {

const char* kRewardScene = R"({"objects": [
  {"name": "Save", "components": [{"type": "PlayerSave"}]},
  {"name": "Wallet", "components": [{"type": "CoinManager"}]},
  {"name": "Lives", "components": [{"type": "LifeManager"}]},
  {"name": "FreeHat", "components": [{"type": "FreeSkinPesel", "_activateButton": "FreeHat/Button"}],
   "children": [{"name": "Button"}]},
  {"name": "Ads", "components": [
    {"type": "AdsManager", "_timeRewarded": 60, "_adsScreen": "AdsOverlay",
     "OnReward": [
       {"target": "Wallet", "component": "CoinManager", "method": "Rewarded", "dynamic": true},
       {"target": "Lives", "component": "LifeManager", "method": "OnRewarded", "dynamic": true},
       {"target": "FreeHat", "component": "FreeSkinPesel", "method": "OnReward", "dynamic": true},
       {"target": "Ads", "component": "AdsManager", "method": "GetReward"}],
     "OnDismissed": [{"target": "Ads", "component": "AdsManager", "method": "AdsWasShowed"}],
     "OnFailedToLoad": [{"target": "Ads", "component": "AdsManager", "method": "AdsWasShowed"}],
     "OnFailedToShow": [{"target": "Ads", "component": "AdsManager", "method": "AdsWasShowed"}]},
    {"type": "YandexAdsInterstitial"},
    {"type": "YandexAdsRewardedAd"}]},
  {"name": "AdsOverlay", "active": false}
]})";

class RewardSceneTest : public AdsTest {
protected:
    RewardSceneTest() {
        RegisterCourseTypes();
        RegisterAppearanceTypes();
        w.LoadSceneNow(nlohmann::json::parse(kRewardScene), "AdsRewards", 1);
        Run(0.5);  // the save record loads and the queued loads run
        for (auto& e : log->Entries()) EXPECT_NE(e.level, LogLevel::Error) << e.text;
        wallet = Find<CoinManager>("Wallet");
        lives = Find<LifeManager>("Lives");
        ads = AdsManager::Instance.get();
        hatButton = w.FindByPath("FreeHat/Button");
    }
    int StoredFreeSkin() {
        PlayerProgress::ReadResult r;
        return PlayerProgress::FromJson(prefs->GetString("save"), r).freeskin;
    }
    bool Overlay() { return w.FindByPath("AdsOverlay")->activeSelf(); }

    CoinManager* wallet = nullptr;
    LifeManager* lives = nullptr;
    AdsManager* ads = nullptr;
    GameObject* hatButton = nullptr;
};

}  // namespace

TEST_F(RewardSceneTest, EachListenerActsOnItsOwnRewardType) {
    ASSERT_TRUE(wallet && lives && ads && hatButton);
    const int coins = wallet->Coins();
    lives->PlayerDead();

    // The coin offer's request: the overlay holds input until the advertisement is dismissed.
    GameHooks::showRewardedAd("coins");
    EXPECT_TRUE(Overlay());
    EXPECT_TRUE(OverlayGate::IsUp(OverlayMember::AdPlaying));
    Run(6);
    EXPECT_EQ(wallet->Coins(), coins + 50);
    EXPECT_TRUE(ads->IsPaused()) << "the coin reward starts the cool-down";
    EXPECT_FALSE(Overlay());
    EXPECT_FALSE(AdsManager::AdsPlaying());
    EXPECT_TRUE(lives->isDead()) << "a coin reward returns no one";
    EXPECT_TRUE(hatButton->activeSelf());
    EXPECT_EQ(StoredFreeSkin(), 0);

    // A life reward: only the life manager acts, and no cool-down starts.
    YandexAdsRewardedAd::Instance->RequestRewardedAd("life");
    Run(61);
    EXPECT_FALSE(lives->isDead());
    EXPECT_EQ(wallet->Coins(), coins + 50);
    EXPECT_FALSE(ads->IsPaused());
    EXPECT_TRUE(hatButton->activeSelf());

    // The dog-hat offer asks through the scheduler with its own key: no coin cool-down.
    Find<FreeSkinPesel>("FreeHat")->ShowReward();
    EXPECT_TRUE(Overlay());
    Run(6);
    EXPECT_FALSE(Overlay());
    EXPECT_FALSE(ads->IsPaused());
    EXPECT_FALSE(hatButton->activeSelf());
    EXPECT_EQ(StoredFreeSkin(), 1);
    EXPECT_EQ(wallet->Coins(), coins + 50);
}

TEST_F(RewardSceneTest, AFailedAdvertisementReleasesTheOverlayAndPaysNothing) {
    const int coins = wallet->Coins();
    for (auto [failLoad, failShow] : {std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(failLoad ? "load fails" : "show fails");
        if (failLoad) fake->Settings(AdKind::Rewarded).failLoad = "No fill";
        else fake->Settings(AdKind::Rewarded).failLoad.reset();
        if (failShow) fake->Settings(AdKind::Rewarded).failShow = "Screen busy";
        GameHooks::showRewardedAd("coins");
        EXPECT_TRUE(Overlay());
        Run(10);
        EXPECT_FALSE(Overlay());
        EXPECT_FALSE(AdsManager::AdsPlaying());
        EXPECT_EQ(wallet->Coins(), coins);
        EXPECT_FALSE(ads->IsPaused());
    }
    // The unkeyed form used by the life and hat offers asks for nothing: the overlay stays.
    lives->ShowRewardForLife();
    Run(10);
    EXPECT_TRUE(Overlay());
    EXPECT_TRUE(fake->loads().size() == 2u);
}

TEST(AdsTemplate, PlacedInASceneItRunsTheRewardFlow) {
    MemoryPrefs* prefs = nullptr;
    ScopedLogCapture log;
    World w(AdsWorldOptions(prefs));
    MobileAds::UseFake();
    RegisterUiTypes();
    RegisterAdsTypes();
    RegisterCourseTypes();
    RegisterFrontEndTypes();  // the template's labels and screen switch
    // The scene adds its own listener to the template's reward event, keeping the cool-down.
    w.LoadSceneNow(nlohmann::json::parse(R"({"objects": [
      {"name": "Save", "components": [{"type": "PlayerSave"}]},
      {"name": "Wallet", "components": [{"type": "CoinManager"}]},
      {"template": "Ads", "overrides": [{"path": ".", "type": "AdsManager", "OnReward": [
        {"target": "Wallet", "component": "CoinManager", "method": "Rewarded", "dynamic": true},
        {"target": "Ads", "component": "AdsManager", "method": "GetReward"}]}]}
    ]})"),
                   "AdsTemplate", 1);
    for (int i = 0; i < 4; ++i) w.Frame(0.125);
    for (auto& e : log->Entries()) EXPECT_NE(e.level, LogLevel::Error) << e.text;
    auto* wallet = w.FindByPath("Wallet")->GetComponent<CoinManager>();
    GameObject* overlay = w.FindByPath("Ads/Overlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->activeSelf());

    const int coins = wallet->Coins();
    GameHooks::showRewardedAd("coins");
    EXPECT_TRUE(overlay->activeSelf());
    for (int i = 0; i < 48; ++i) w.Frame(0.125);
    EXPECT_EQ(wallet->Coins(), coins + 50);
    EXPECT_TRUE(AdsManager::Instance->IsPaused());
    EXPECT_FALSE(overlay->activeSelf());

    // The checkpoint offer is ready from the start and spaced by a minute.
    GameHooks::Call(GameHooks::showFullscreenButton);
    EXPECT_TRUE(overlay->activeSelf());
    for (int i = 0; i < 48; ++i) w.Frame(0.125);
    EXPECT_FALSE(overlay->activeSelf()) << "the dismissal ends the overlay";
    GameHooks::Call(GameHooks::showFullscreenButton);
    EXPECT_FALSE(overlay->activeSelf());
}
