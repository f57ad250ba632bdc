/*
 * Covers the menu parts around the catalogue: a shop window that selects, sells and equips
 * elements, the free hat offer, a turning ring of characters and a preview turned by dragging. The
 * window tests mostly click buttons and then compare an event log, the coins and the visible
 * buttons. The offer tests run beside a loaded catalogue and follow a reward into the record and
 * the save. The ring and drag tests advance frames by hand, because their results depend on
 * elapsed time.
 */
#include <gtest/gtest.h>

#include "engine/input/Devices.h"
#include "engine/ui/Widgets.h"
#include "game/appearance/AppearanceTypes.h"
#include "game/appearance/AppearanceWorld.h"
#include "game/appearance/FreeSkinPesel.h"
#include "game/core/GameHooks.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// These match the hex strings given to the window as _buyed and _notBuyed: #00FF00 is full green
// and #FF0000 full red.
const Color kOwned = Color::green();
const Color kNotOwned = Color::red();

/// A window of four elements costing 70 coins, over a wallet holding `coins`.
struct Window : AppearanceWorld {
    explicit Window(int coins, std::vector<bool> owned = {true, true, false, false}, int worn = 0) {
        SeedRecord("", coins);
        AddSaveAndWallet();
        Settle(2);
        auto* content = Make("Content");
        for (int i = 0; i < 4; ++i) {
            // Each element is a child of Content with its own button and mark, so a mark is
            // reached by a full path such as Content/E2/Mark.
            auto* e = w.CreateGameObject("E" + std::to_string(i), &content->transform());
            e->AddComponent<Button>();
            w.CreateGameObject("Mark", &e->transform())->AddComponent<Image>();
            ReadFields(*e->AddComponent<SkinWindowElement>(), {{"_active", "Content/E" + std::to_string(i) + "/Mark"}});
        }
        for (auto* n : {"Buy", "Equip", "NotEnough"}) Make(n)->AddComponent<Button>();
        auto* go = Make("Win");
        // The object stays inactive until the fields, listeners and ownership are in place.
        // Enabling selects the worn element and reports it, and a listener added after that would
        // miss the event.
        go->SetActive(false);
        window = go->AddComponent<SkinWindow>();
        ReadFields(*window, {{"_content", "Content"},
                             {"_buyed", "#00FF00"},
                             {"_notBuyed", "#FF0000"},
                             {"_buyButton", "Buy"},
                             {"_equipButton", "Equip"},
                             {"_notEnoughButton", "NotEnough"},
                             {"_cost", 70}});
        window->OnElementBuyed.AddListener([this](int i) { events.push_back("buy " + std::to_string(i)); });
        window->OnElementSelect.AddListener([this](int i) { events.push_back("select " + std::to_string(i)); });
        window->OnElementEquiped.AddListener([this](int i) { events.push_back("equip " + std::to_string(i)); });
        window->Init(owned, worn);
        go->SetActive(true);
    }
    // Joins the names of the visible buttons with a plus sign. Two at once would give Buy+Equip,
    // so a match with a single name also proves that the others are hidden.
    std::string Buttons() {
        std::string s;
        for (auto* n : {"Buy", "Equip", "NotEnough"})
            if (Shown(n)) s += std::string(s.empty() ? "" : "+") + n;
        return s;
    }
    void Click(const std::string& path) { w.FindByPath(path)->GetComponent<Button>()->Click(); }
    std::vector<int> Marked() {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            if (Shown("Content/E" + std::to_string(i) + "/Mark")) out.push_back(i);
        return out;
    }
    Color MarkColor(int i) { return w.FindByPath("Content/E" + std::to_string(i) + "/Mark")->GetComponent<Image>()->color; }

    SkinWindow* window = nullptr;
    std::vector<std::string> events;
};

}  // namespace

TEST(SkinWindow, SetUpOnEnableMarksTheSelectedElementAndReportsIt) {
    Window t(100, {true, true, false, false}, 1);
    EXPECT_EQ(t.window->Elements().size(), 4u);
    EXPECT_EQ(t.Marked(), std::vector<int>{1});
    EXPECT_EQ(t.MarkColor(1), kOwned);
    EXPECT_EQ(t.events, std::vector<std::string>{"select 1"});
    EXPECT_EQ(t.Buttons(), "");
}

TEST(SkinWindow, ButtonsFollowOwnershipEquipmentAndCoins) {
    struct Case {
        int coins, select;
        std::string buttons;
    };
    const Case cases[] = {
        {100, 0, ""},           // owned and equipped
        {100, 1, "Equip"},      // owned, not equipped
        {70, 2, "Buy"},         // not owned, exactly affordable
        {69, 3, "NotEnough"},   // not owned, short of coins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        // A new window for each case starts again with elements 0 and 1 owned and 0 worn, so no
        // purchase or selection carries over.
        Window t(c.coins);
        t.Click("Content/E" + std::to_string(c.select));
        EXPECT_EQ(t.window->SelectedElementIndex(), c.select);
        EXPECT_EQ(t.Marked(), std::vector<int>{c.select});
        EXPECT_EQ(t.MarkColor(c.select), c.select < 2 ? kOwned : kNotOwned);
        EXPECT_EQ(t.Buttons(), c.buttons);
        EXPECT_EQ(t.events.back(), "select " + std::to_string(c.select));
    }
}

TEST(SkinWindow, BuyingChargesOnceAndLeavesTheItemToEquip) {
    Window t(100);
    t.window->SelectElement(2);
    // 100 coins less the cost of 70 leave 30, both in the wallet and in the save. The event select
    // 0 comes from enabling the window, not from this test's actions.
    t.Click("Buy");
    EXPECT_EQ(t.wallet->Coins(), 30);
    EXPECT_EQ(t.Stored().coins, 30);
    EXPECT_EQ(t.events, (std::vector<std::string>{"select 0", "select 2", "buy 2"}));
    EXPECT_TRUE(t.window->IsAvaleble(2));
    EXPECT_EQ(t.window->EquipedElementIndex(), 0);
    EXPECT_EQ(t.Buttons(), "Equip");
    EXPECT_EQ(t.MarkColor(2), kNotOwned);  // until selected again
    t.Click("Content/E2");
    EXPECT_EQ(t.MarkColor(2), kOwned);
    t.Click("Equip");
    EXPECT_EQ(t.events.back(), "equip 2");
    EXPECT_EQ(t.window->EquipedElementIndex(), 2);
    EXPECT_EQ(t.Buttons(), "");

    // 30 coins left: the next item cannot be bought, from the button or directly.
    t.Click("Content/E3");
    EXPECT_EQ(t.Buttons(), "NotEnough");
    // A direct call goes around the hidden button, so BuyElement has to check the coins itself. 30
    // is less than 70, so there is no charge, no ownership and no event.
    t.window->BuyElement();
    EXPECT_EQ(t.wallet->Coins(), 30);
    EXPECT_FALSE(t.window->IsAvaleble(3));
    EXPECT_EQ(t.events.back(), "select 3");
}

TEST(SkinWindow, ReenablingKeepsOneListenerPerButton) {
    Window t(1000);
    for (int i = 0; i < 3; ++i) {
        // Each round runs the disabling and enabling code again. If listeners piled up, a single
        // click would report its event more than once.
        t.window->gameObject().SetActive(false);
        t.window->gameObject().SetActive(true);
    }
    t.events.clear();
    t.Click("Content/E2");
    t.Click("Buy");
    EXPECT_EQ(t.events, (std::vector<std::string>{"select 2", "buy 2"}));
    // One purchase only: 1000 - 70 = 930.
    EXPECT_EQ(t.wallet->Coins(), 930);
    // While disabled, its buttons do nothing.
    t.window->gameObject().SetActive(false);
    // Element 2 is owned and selected, so a listening Equip button would wear it. Element 0
    // staying worn shows that the listener was removed.
    t.Click("Equip");
    EXPECT_EQ(t.window->EquipedElementIndex(), 0);
}

TEST(SkinWindow, InitCopiesOwnershipAndANonNegativeSelection) {
    Window t(0);
    // The list may be longer than the four elements, and index 4 can still be asked about. A worn
    // index of -1 leaves the selection at 0.
    t.window->Init({false, false, false, true, true}, -1);
    EXPECT_EQ(t.window->SelectedElementIndex(), 0);
    EXPECT_FALSE(t.window->IsAvaleble(0));
    EXPECT_TRUE(t.window->IsAvaleble(4));
    // An empty list is accepted, and element 3, owned since the call before, still gets the owned
    // colour. Index 99 is past the list and counts as not owned.
    t.window->Init({}, 3);
    EXPECT_EQ(t.window->SelectedElementIndex(), 3);
    EXPECT_EQ(t.window->EquipedElementIndex(), 3);
    EXPECT_EQ(t.window->WatColor(3), kOwned);
    EXPECT_EQ(t.window->WatColor(99), kNotOwned);
}

namespace {

/// The free dog-hat offer beside a loaded catalogue.
struct Offer : AppearanceWorld {
    explicit Offer(int freeskin = 0, bool hidden = false) {
        SeedRecord(WornRecord(0, 1, 2, 3, 4, 5, 6, 7).ToJson(), 0, freeskin);
        AddSaveAndWallet();
        AddCatalogue();
        Make("OfferButton");
        Make("OfferScreen");
        auto* go = Make("Offer");
        offer = go->AddComponent<FreeSkinPesel>();
        ReadFields(*offer, {{"_activateButton", "OfferButton"}, {"_screen", "OfferScreen"}, {"_bool", hidden}});
        // The hook is replaced by one that only notes the requested key, so a test can see what
        // was asked for and deliver the reward itself.
        GameHooks::showRewardedAd = [this](const std::string& key) { asked.push_back(key); };
        Settle();
    }
    // The hook is global and its lambda holds a pointer to this fixture, so it must be cleared
    // here; a call after destruction would use a dead object.
    ~Offer() { GameHooks::showRewardedAd = nullptr; }
    FreeSkinPesel* offer = nullptr;
    std::vector<std::string> asked;
};

}  // namespace

TEST(FreeSkinPesel, OnlyAPeselRewardGrantsTheHat) {
    Offer t;
    EXPECT_TRUE(t.Shown("OfferButton"));
    EXPECT_FALSE(t.offer->IsSetup());
    t.offer->ShowReward();
    EXPECT_TRUE(t.offer->IsSetup());
    EXPECT_EQ(t.asked, std::vector<std::string>{"pesel"});  // the unit that pays "Pesel"
    // Reward keys are matched with their case. Lower-case pesel is the key for requesting the
    // advert, and as a reward it is refused like the others.
    for (auto* key : {"Coin", "Life", "pesel", ""}) t.offer->OnReward(1, key);
    EXPECT_FALSE(t.skins->info().hairs[4]);
    EXPECT_TRUE(t.Shown("OfferButton"));
    EXPECT_EQ(t.Stored().freeskin, 0);

    // The first argument is 0 and the hat is still granted, so the grant does not depend on a
    // positive number there.
    t.offer->OnReward(0, "Pesel");
    EXPECT_FALSE(t.Shown("OfferButton"));
    EXPECT_FALSE(t.Shown("OfferScreen"));
    EXPECT_TRUE(t.skins->info().hairs[4]);
    EXPECT_EQ(t.skins->info().eqyuipedHair, 4);
    auto stored = t.Stored();
    EXPECT_EQ(stored.freeskin, 1);
    EXPECT_EQ(stored.USER_SKIN_KEY, t.skins->info().ToJson());
}

TEST(FreeSkinPesel, ATakenOfferOrAnOwnedHatHidesTheOffer) {
    {
        // A saved mark of 1 is enough to hide both the button and the screen when the offer loads.
        Offer t(1);
        EXPECT_TRUE(t.offer->IsSetup());
        EXPECT_FALSE(t.Shown("OfferButton"));
        EXPECT_FALSE(t.Shown("OfferScreen"));
    }
    {
        Offer t(0, true);  // the scene keeps the button hidden, the screen stays
        EXPECT_FALSE(t.Shown("OfferButton"));
        EXPECT_TRUE(t.Shown("OfferScreen"));
        EXPECT_FALSE(t.offer->IsSetup());
    }
    {
        Offer t;
        // The hat event is connected to the offer by hand. Buying hair 4 then closes the offer and
        // saves the same mark as taking it would.
        t.skins->OnHasPesel.AddListener([&] { t.offer->HasPesel(); });
        t.skins->HairBuy(4);
        EXPECT_TRUE(t.offer->IsSetup());
        EXPECT_FALSE(t.Shown("OfferButton"));
        EXPECT_EQ(t.Stored().freeskin, 1);
    }
}

TEST(CharactersRing, TurnsOneStepAtATimeAndStoresThePick) {
    AppearanceWorld t;
    // Four pedestals stand 90 degrees apart, so a stored pick of 3 puts the ring at 3 * 90 = 270
    // degrees.
    t.prefs->SetInt("PlatformSkinID", 3);
    for (int i = 0; i < 4; ++i) t.Make("Pedestal" + std::to_string(i));
    auto* go = t.Make("Ring");
    go->SetActive(false);
    auto* ring = go->AddComponent<CharactersRing>();
    ReadFields(*ring, {{"_pedestals", {"Pedestal0", "Pedestal1", "Pedestal2", "Pedestal3"}}, {"_time", 1.0}});
    go->SetActive(true);
    t.Settle(1);
    EXPECT_NEAR(go->transform().eulerAngles().y, 270.0f, 1e-3f);
    // Next wraps from 3 to 0, and the pick is stored at once, before any frame of the turn has
    // run.
    ring->Next();
    EXPECT_EQ(ring->SkinID(), 0);
    EXPECT_EQ(t.prefs->GetInt("PlatformSkinID"), 0);
    // 30 frames are 0.5 s, half of the 1 s turn. The 31 frames after the refused call bring the
    // total just over 1 s, so rounding cannot leave the turn unfinished.
    for (int i = 0; i < 30; ++i) t.w.Frame(1.0 / 60);
    ring->Next();  // mid-turn: refused
    EXPECT_EQ(ring->SkinID(), 0);
    for (int i = 0; i < 31; ++i) t.w.Frame(1.0 / 60);
    // 0 and 360 degrees are the same heading, and DeltaAngle treats them alike where a plain
    // comparison could fail.
    EXPECT_NEAR(Mathf::DeltaAngle(go->transform().eulerAngles().y, 360.0f), 0.0f, 1e-2f);
    ring->Prev();
    EXPECT_EQ(ring->SkinID(), 3);
    for (int i = 0; i < 61; ++i) t.w.Frame(1.0 / 60);
    EXPECT_NEAR(go->transform().eulerAngles().y, 270.0f, 1e-2f);

    t.prefs->SetInt("PlatformCoins", 5);
    ring->Zerable();
    // The fallbacks -1 and x differ from the expected values, so a key that was never written
    // would fail these checks.
    EXPECT_EQ(t.prefs->GetInt("PlatformCoins", -1), 0);
    EXPECT_EQ(t.prefs->GetString("PlatformSkins", "x"), "");
}

TEST(CharactersRing, WithoutPedestalsOrDurationNothingBreaks) {
    AppearanceWorld t;
    auto* go = t.Make("Ring");
    go->SetActive(false);
    auto* ring = go->AddComponent<CharactersRing>();
    // With no pedestals there is no count to divide the circle by, and a turn time of 0 gives
    // nothing to divide progress by. The step must be 0 degrees and the pick must stay 0.
    ReadFields(*ring, {{"_time", 0.0}});
    go->SetActive(true);
    t.Settle(2);
    ring->Next();
    ring->Prev();
    EXPECT_EQ(ring->SkinID(), 0);
    EXPECT_EQ(ring->AngleStep().y, 0.0f);
}

TEST(MenuModelRotation, DraggingTurnsEveryBody) {
    AppearanceWorld t;
    t.Make("A");
    t.Make("B");
    auto* rot = t.Make("Preview")->AddComponent<MenuModelRotation>();
    ReadFields(*rot, {{"bodies", {"A", "B"}}, {"mouseSensitivity", 2.0}});
    // This frame sets the elapsed time to 0.25 s, which the drag uses as a factor.
    t.w.Frame(0.25);
    rot->Drag(20.0f);  // 180 - 20 * 2 * 0.25
    EXPECT_FLOAT_EQ(rot->rotY, 170.0f);
    for (auto* n : {"A", "B"}) EXPECT_NEAR(t.w.FindByPath(n)->transform().eulerAngles().y, 170.0f, 1e-3f);

    // A drag area wired as the panel wires it: the movement's horizontal part turns.
    RegisterUiTypes();
    RegisterAppearanceTypes();
    auto* area = t.Make("Turn")->AddComponent<DragArea>();
    ReadFields(*area, {{"onDrag", {{{"target", "Preview"}, {"component", "MenuModelRotation"}, {"method", "OnDrag"},
                                    {"dynamic", true}}}}});
    // Only the horizontal 10 counts: 170 - 10 * 2 * 0.25 = 165. The vertical 3 changes nothing.
    area->Drag({10, 3});
    EXPECT_FLOAT_EQ(rot->rotY, 165.0f);
}
