/*
 * Tests the coin wallet, its stored record and the view that shows its balance and changes. A
 * record is written to in-memory preferences, the save component reads it, and the wallet receives
 * its balance through the save's queue, one or more frames after it is created. Changes then go
 * the other way: the wallet updates its balance, stores it and raises an event, which the view
 * turns into an animated label. The tests therefore compare three places, the wallet, the record
 * and the events, and step frames whenever the queue or an animation has to advance.
 */
#include <climits>
#include <string>
#include <vector>

#include "game/core/GameHooks.h"
#include "game/course/CoinManager.h"
#include "game/course/CourseTestSupport.h"
#include "game/course/CourseTypes.h"
#include "game/course/MoneyView.h"
#include "game/course/PlayerProgress.h"

using namespace brisko;
using namespace brisko::test;

namespace {

std::string RecordWithCoins(int coins) {
    PlayerProgress p;
    p.coins = coins;
    return p.ToJson();
}

// Reads the record back from the preferences rather than asking the wallet, so a change that was
// never saved is noticed. The read result is ignored.
int StoredCoins(const MemoryPrefs& prefs) {
    PlayerProgress::ReadResult r;
    return PlayerProgress::FromJson(prefs.GetString("save"), r).coins;
}

/// A save store and a wallet whose queued load has run.
struct Wallet : MemWorld {
    // The order matters: the record must exist before the save component and the wallet look for
    // it, and the listeners are attached before any frame runs, so an event raised by the load
    // would be recorded too. The frames then let the queued load finish.
    explicit Wallet(int stored) {
        prefs->SetString("save", RecordWithCoins(stored));
        AddSave();
        wallet = w.CreateGameObject("Wallet")->AddComponent<CoinManager>();
        // Gains and payments share one list, which keeps their order, and the sign tells them
        // apart.
        wallet->OnMoneyAdded.AddListener([this](int n) { events.push_back("+" + std::to_string(n)); });
        wallet->OnMoneyRemoved.AddListener([this](int n) { events.push_back("-" + std::to_string(n)); });
        Frame();
        Frame();
    }
    CoinManager* wallet = nullptr;
    std::vector<std::string> events;
};

}  // namespace

TEST(CoinManager, PurchasesAgainstTheBalance) {
    struct Case {
        int stored, cost;
        bool bought;
        int after;
        std::vector<std::string> events;
    };
    // The rows sit on the edges: one coin short, exactly enough, a free item and a negative price.
    // The free item is a real purchase, which saves and raises an event for 0.
    const Case cases[] = {
        {69, 70, false, 69, {}},
        {70, 70, true, 0, {"-70"}},
        {100, 0, true, 100, {"-0"}},
        {100, -5, false, 100, {}},  // a negative price never pays the buyer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored) + ", cost " + std::to_string(c.cost));
        Wallet t(c.stored);
        ASSERT_EQ(t.wallet->Coins(), c.stored);
        const int savesBefore = t.prefs->saveCount;
        // CheckMoney only compares, so with 100 stored it accepts a cost of -5, while TryToBuy
        // refuses the same price.
        EXPECT_EQ(t.wallet->CheckMoney(c.cost), c.stored >= c.cost);
        EXPECT_EQ(t.wallet->TryToBuy(c.cost), c.bought);
        EXPECT_EQ(t.wallet->Coins(), c.after);
        EXPECT_EQ(StoredCoins(*t.prefs), c.after);
        EXPECT_EQ(t.prefs->saveCount, savesBefore + (c.bought ? 1 : 0)) << "a refused purchase saves nothing";
        EXPECT_EQ(t.events, c.events);
    }
}

TEST(CoinManager, GainsAreStoredBeforeTheyAreAnnouncedAndSaturate) {
    // Five below the limit, a gain of 10 would overflow an int by 5. The balance stops at INT_MAX,
    // while the event still reports the 10 that was asked for.
    Wallet t(INT_MAX - 5);
    int storedWhenRaised = -1;
    // Reading the record inside the listener shows what was stored at the moment of the event; a
    // save made afterwards would leave the old value here.
    t.wallet->OnMoneyAdded.AddListener([&](int) { storedWhenRaised = StoredCoins(*t.prefs); });
    t.wallet->AddMoney(10);
    EXPECT_EQ(t.wallet->Coins(), INT_MAX);
    EXPECT_EQ(storedWhenRaised, INT_MAX);
    EXPECT_EQ(t.events, (std::vector<std::string>{"+10"}));
}

// The balance never goes below 0, whether a gain is negative or the record says so.
TEST(CoinManager, TheBalanceNeverGoesBelowZero) {
    struct Case {
        int stored, gain, after;
    };
    // Negative values come from the gain, the record or both. A stored -30 counts as 0 before the
    // gain, so adding 10 gives 10 and not -20.
    for (const Case& c : {Case{20, -50, 0}, Case{20, -20, 0}, Case{-30, 0, 0}, Case{-30, 10, 10},
                          Case{INT_MIN, INT_MIN, 0}, Case{5, -2, 3}}) {
        SCOPED_TRACE("stored " + std::to_string(c.stored) + ", gain " + std::to_string(c.gain));
        // Capture starts before the wallet exists because a negative record is reported while it
        // loads.
        ScopedLogCapture cap;
        Wallet t(c.stored);
        EXPECT_GE(t.wallet->Coins(), 0);
        t.wallet->AddMoney(c.gain);
        EXPECT_EQ(t.wallet->Coins(), c.after);
        EXPECT_EQ(StoredCoins(*t.prefs), c.after);
        // The sum is widened to 64 bits since INT_MIN plus INT_MIN does not fit an int. Landing
        // exactly on 0, as 20 with -20 does, is no reason to warn.
        const bool warned = c.stored < 0 || c.stored + static_cast<int64_t>(c.gain) < 0;
        EXPECT_EQ(cap->Count(LogLevel::Warning) > 0, warned);
    }
}

TEST(CoinManager, OnlyACoinRewardPaysAndAlwaysFifty) {
    Wallet t(10);
    // The amount passed in is ignored: 7 still pays 50. The name must match exactly, so "coin" in
    // lower case pays nothing and the balance ends at 10 + 50 = 60.
    t.wallet->Rewarded(7, "Coin");
    t.wallet->Rewarded(50, "Life");
    t.wallet->Rewarded(50, "coin");
    t.wallet->Rewarded(50, "FreeSkin");
    EXPECT_EQ(t.wallet->Coins(), 60);
    EXPECT_EQ(StoredCoins(*t.prefs), 60);
    EXPECT_EQ(t.events, (std::vector<std::string>{"+50"}));
    // Without an argument the gain is 500, hence 60 + 500 = 560.
    t.wallet->AddMoney();
    EXPECT_EQ(t.wallet->Coins(), 560);
}

TEST(CoinManager, BalanceComesFromTheRecordThroughTheQueue) {
    MemWorld m;
    m.prefs->SetString("save", RecordWithCoins(120));
    m.AddSave();
    // Three readers ahead of the wallet: its load is served on the fourth frame.
    for (int i = 0; i < 3; ++i) PlayerSave::Instance->ExecuteMyDelegateInQueue([] {});
    auto* wallet = m.w.CreateGameObject("Wallet")->AddComponent<CoinManager>();
    m.Frame();
    EXPECT_EQ(wallet->Coins(), 0) << "0 until the store serves the balance";
    for (int i = 0; i < 4; ++i) m.Frame();
    EXPECT_EQ(wallet->Coins(), 120);
}

TEST(CoinManager, ChangesBeforeTheQueuedLoadStartFromTheStoredBalance) {
    MemWorld m;
    m.prefs->SetString("save", RecordWithCoins(120));
    m.AddSave();
    for (int i = 0; i < 3; ++i) PlayerSave::Instance->ExecuteMyDelegateInQueue([] {});
    auto* wallet = m.w.CreateGameObject("Wallet")->AddComponent<CoinManager>();
    m.Frame();
    // This gain arrives while the wallet's load is still waiting in the queue. It has to fetch the
    // stored 120 first, giving 170; the purchase of 100 then leaves 70, which the late load must
    // not replace with 120.
    wallet->AddMoney(50);
    EXPECT_EQ(StoredCoins(*m.prefs), 170) << "the stored 120 is not overwritten with 50";
    EXPECT_TRUE(wallet->TryToBuy(100));
    for (int i = 0; i < 4; ++i) m.Frame();  // the queued load runs now and must not undo anything
    EXPECT_EQ(wallet->Coins(), 70);
    EXPECT_EQ(StoredCoins(*m.prefs), 70);
}

TEST(CoinManager, DestroyingAnOlderWalletKeepsTheNewestPublished) {
    MemWorld m;
    m.AddSave();
    auto* older = m.w.CreateGameObject("A")->AddComponent<CoinManager>();
    auto* newer = m.w.CreateGameObject("B")->AddComponent<CoinManager>();
    // The newer wallet has already taken over Instance, so the older one may clear it only if it
    // still points to itself.
    m.w.Destroy(&older->gameObject());
    m.Frame();
    EXPECT_EQ(CoinManager::Instance.get(), newer);
}

namespace {

/// A balance view with its labels, and a wallet that may come later.
struct ViewScene : MemWorld {
    // The scene names its components by type, so the types are registered before it is loaded. The
    // view starts inactive, which lets each test choose whether it is enabled before or after the
    // wallet exists.
    ViewScene() {
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterCourseTypes();
        w.LoadSceneNow(nlohmann::json::parse(R"({"objects": [
            {"name": "Save", "components": [{"type": "PlayerSave"}]},
            {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
                {"name": "Balance", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                {"name": "Changed", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
            {"name": "View", "active": false, "components": [{"type": "MoneyView",
                "_text": "Canvas/Balance", "_textChanged": "Canvas/Changed", "_changed": "Canvas/Changed",
                "_start": [0, 0], "_end": [0, 100], "_duration": 1}]}]})"),
                       "view", 2);
        balance = w.FindByPath("Canvas/Balance")->GetComponent<Text>();
        // The label and the moving rectangle belong to the same object: one gives the text and
        // alpha, the other the position.
        label = w.FindByPath("Canvas/Changed")->GetComponent<Text>();
        changed = w.FindByPath("Canvas/Changed")->GetComponent<RectTransform>();
        view = w.FindByPath("View")->GetComponent<MoneyView>();
    }
    // The record is written before the wallet is created, so the wallet's queued load finds the
    // new balance.
    void AddWallet(int stored) {
        prefs->SetString("save", RecordWithCoins(stored));
        wallet = w.CreateGameObject("Wallet")->AddComponent<CoinManager>();
    }
    Text* balance = nullptr;
    Text* label = nullptr;
    RectTransform* changed = nullptr;
    MoneyView* view = nullptr;
    CoinManager* wallet = nullptr;
};

}  // namespace

TEST(MoneyView, ViewEnabledBeforeTheWalletStillHearsItsChanges) {
    ViewScene s;
    s.view->gameObject().SetActive(true);  // enabled with no wallet yet
    s.AddWallet(30);
    for (int i = 0; i < 3; ++i) s.Frame();
    EXPECT_EQ(s.balance->text, "30");
    // The label is checked straight after the change, but the balance text only after another
    // frame.
    s.wallet->AddMoney(5);
    EXPECT_EQ(s.label->text, "+5");
    s.Frame();
    EXPECT_EQ(s.balance->text, "35");
}

TEST(MoneyView, AGainRisesAndFadesInAPaymentFallsAndFadesOut) {
    ViewScene s;
    s.AddWallet(100);
    s.view->gameObject().SetActive(true);
    for (int i = 0; i < 3; ++i) s.Frame();

    s.wallet->AddMoney(20);
    EXPECT_EQ(s.label->text, "+20");
    EXPECT_FLOAT_EQ(s.label->alpha(), 0.0f) << "a gain starts transparent";
    // Thirty frames should bring the animation to the middle of its path from 0 to 100. The wide
    // bounds allow for easing and frame timing.
    for (int i = 0; i < 30; ++i) s.Frame();
    EXPECT_GT(s.label->alpha(), 0.3f);
    EXPECT_GT(s.changed->anchoredPosition.y, 20.0f) << "rising from _start toward _end";
    EXPECT_LT(s.changed->anchoredPosition.y, 80.0f);

    // A payment cuts the gain short and starts over from the other end, fully visible.
    s.wallet->TryToBuy(70);
    // The payment comes while the gain is still animating, so the old animation must stop, or both
    // would write the same alpha and position.
    EXPECT_EQ(s.label->text, "-70");
    EXPECT_FLOAT_EQ(s.label->alpha(), 1.0f);
    s.Frame();
    EXPECT_GT(s.changed->anchoredPosition.y, 90.0f) << "a payment moves from _end toward _start";
    // Ninety more frames outlast the payment's duration of 1, so its final state is what is
    // checked.
    for (int i = 0; i < 90; ++i) s.Frame();
    EXPECT_FLOAT_EQ(s.label->alpha(), 0.0f) << "both vanish at the end";
}

TEST(MoneyView, TwoQuickGainsShowOnlyTheSecondFromItsStart) {
    ViewScene s;
    s.AddWallet(0);
    s.view->gameObject().SetActive(true);
    for (int i = 0; i < 3; ++i) s.Frame();
    s.wallet->AddMoney(1);
    for (int i = 0; i < 20; ++i) s.Frame();
    // The height reached by the first gain is the yardstick: a second gain that carried on from
    // there, or queued behind it, would not be lower one frame later.
    const float firstY = s.changed->anchoredPosition.y;
    s.wallet->AddMoney(2);
    s.Frame();
    EXPECT_EQ(s.label->text, "+2");
    EXPECT_LT(s.changed->anchoredPosition.y, firstY) << "the second gain starts again at _start";
}

TEST(MoneyView, DisabledViewHearsNothing) {
    ViewScene s;
    s.AddWallet(0);
    s.view->gameObject().SetActive(true);
    for (int i = 0; i < 3; ++i) s.Frame();
    s.view->gameObject().SetActive(false);
    // The view was connected before it was disabled, so this shows that disabling removes its
    // listeners.
    s.wallet->AddMoney(9);
    EXPECT_EQ(s.label->text, "");
    EXPECT_FLOAT_EQ(s.label->alpha(), 0.0f);
}

TEST(CoinManager, TheCoinOfferAsksTheAdSchedulerForTheCoinUnit) {
    Wallet t(0);
    std::vector<std::string> asked;
    // The hook captures a local vector by reference, so it is cleared before the test ends. The
    // unit asked for is "coins", which differs from the reward name "Coin" that pays.
    GameHooks::showRewardedAd = [&](const std::string& key) { asked.push_back(key); };
    t.wallet->ShowRewardForMoney();
    GameHooks::showRewardedAd = nullptr;
    EXPECT_EQ(asked, (std::vector<std::string>{"coins"}));
    EXPECT_TRUE(t.wallet->IsMyReward());
    // The hook is empty now, and calling an empty std::function would throw, so the wallet has to
    // check it first.
    t.wallet->ShowRewardForMoney();  // no scheduler in the scene: skipped
}
