/*
 * Runs the skin catalogue through whole sessions in a headless world: a first start, loading a
 * stored record, previewing, equipping, buying and closing the panel. Each test seeds the store if
 * it needs a record, adds the save and wallet, then the catalogue, and steps frames until the load
 * has run; only then are the catalogue's methods called. Results are read from several sides: the
 * record in memory, the text in the store, the published events, the materials on the renderers
 * and the active flags of scene objects. Previews touch only the edit look, equips change the worn
 * look, and closing the panel saves and publishes.
 */
#include <gtest/gtest.h>

#include "game/appearance/AppearanceWorld.h"
#include "game/character/RobloxController.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// Each owned entry adds one, as true converts to 1.
int OwnedCount(const std::vector<bool>& list) {
    int n = 0;
    for (bool b : list) n += b;
    return n;
}

// Returns the first owned index, or -1 when nothing is owned. It does not check that there is just
// one, so the tests pair it with `OwnedCount` being 1.
int OnlyOwned(const std::vector<bool>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]) return static_cast<int>(i);
    return -1;
}

/// A catalogue loaded from a stored record.
struct Loaded : AppearanceWorld {
    // The record must be in the store before the frames run, or the catalogue would start as a
    // first start. Loading publishes once, so `published` already holds an entry here and tests
    // look at its last one.
    explicit Loaded(const SkinsInfo& record, int coins = 0) {
        SeedRecord(record.ToJson(), coins);
        AddSaveAndWallet();
        AddCatalogue();
        Settle();
    }
};

}  // namespace

// Repeats the first start with 24 seeds, because the items are random and a single run could meet
// the ranges by luck.
TEST(SkinManager, FirstStartOwnsAndWearsOneRandomItemPerCategoryAndSavesAtOnce) {
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        AppearanceWorld t(seed);
        t.AddSaveAndWallet();
        t.AddCatalogue();
        t.Settle();
        const SkinsInfo& s = t.skins->info();
        // Index 0 is the male set, 1 the female and 2 the pomni; a new player owns the first two.
        EXPECT_EQ(s.sexes, (std::vector<bool>{true, true, false}));
        EXPECT_EQ(OwnedCount(s.bodyColors), 1);
        // The body is the exception to the random choice: it is colour 0 for every seed.
        EXPECT_TRUE(s.bodyColors[0]);
        EXPECT_EQ(s.eqyuipedBody, 0);
        struct List {
            const std::vector<bool>& owned;
            int worn;
        };
        // `List` holds references into the live record, so nothing is copied. For these four
        // categories the worn index must also be the single owned one.
        for (const List& l : {List{s.hairColors, s.eqyuipedHairColor}, List{s.tshirtColors, s.eqyuipedTshirt},
                              List{s.pantsColors, s.eqyuipedPants}, List{s.shoesColors, s.eqyuipedShoes}}) {
            EXPECT_EQ(l.owned.size(), 12u);
            EXPECT_EQ(OwnedCount(l.owned), 1);
            EXPECT_EQ(OnlyOwned(l.owned), l.worn);
            // Colour 0 is not among the first-start choices here, so the range is 1 to 11 although
            // the list has twelve entries.
            EXPECT_GE(l.worn, 1);
            EXPECT_LE(l.worn, 11);
        }
        EXPECT_EQ(OwnedCount(s.hairs), 1);
        EXPECT_EQ(OnlyOwned(s.hairs), s.eqyuipedHair);
        EXPECT_EQ(OwnedCount(s.faces), 1);
        EXPECT_EQ(s.faces.size(), 16u);
        EXPECT_EQ(OnlyOwned(s.faces), s.eqyuipedFace);

        // The panel has not been closed yet, so this match shows that creating the record saves it
        // without waiting for the player.
        EXPECT_EQ(t.Stored().USER_SKIN_KEY, s.ToJson());
        EXPECT_EQ(t.published, std::vector<std::string>{s.ToJson()}) << "published as soon as it is made";
        // The worn look is on every body renderer of both sets, and the hair is coloured.
        for (auto* r : t.bodies) EXPECT_EQ(r->sharedMaterial(), t.skins->PlayerMTL());
        EXPECT_EQ(t.skins->PlayerMTL()->GetColor("_TshirtColor"), Palette(s.eqyuipedTshirt));
        EXPECT_EQ(t.skins->PlayerEditMTL()->GetColor("_ShoesColor"), Palette(s.eqyuipedShoes));
        EXPECT_EQ(t.HairColor(), Palette(s.eqyuipedHairColor));
        EXPECT_EQ(t.hairShown, std::vector<int>{s.eqyuipedHair});
        // Closing publishes even when nothing was changed, which leaves two equal entries.
        t.skins->CloseSkinsPanel();
        EXPECT_EQ(t.published, (std::vector<std::string>{s.ToJson(), s.ToJson()}));
    }
}

// Fixes the order on load: the event goes out first, carrying the stored text, and the materials
// change after it.
TEST(SkinManager, StoredRecordIsPublishedUnchangedBeforeItIsApplied) {
    SkinsInfo record = WornRecord(1, 3, 2, 4, 5, 6, 7, 9);
    // Owned but not worn, so the window checks below can tell ownership from the equipped item.
    record.bodyColors[8] = true;
    AppearanceWorld t;
    // Extra white space: the text goes out exactly as stored.
    std::string stored = " " + record.ToJson();
    // Writing the record out again would drop the leading space, so the comparison fails if the
    // catalogue publishes its parsed copy.
    t.SeedRecord(stored);
    t.AddSaveAndWallet();
    t.AddCatalogue();
    Color bodyAtEvent;
    // Samples the material inside the event. It must still show the base colour there, and colour
    // 3 only after the load has finished.
    t.skins->OnSkinInfoChanged.AddListener([&](const std::string&) {
        bodyAtEvent = t.skins->PlayerMTL()->GetColor("_BodyColor");
    });
    t.Settle();
    EXPECT_EQ(t.published, std::vector<std::string>{stored});
    EXPECT_EQ(bodyAtEvent, t.base->GetColor("_BodyColor"));
    EXPECT_EQ(t.skins->PlayerMTL()->GetColor("_BodyColor"), Palette(3));
    EXPECT_EQ(t.skins->PlayerMTL()->GetTexture("_FaceMask"), MaterialLibrary::Texture("face:9"));
    EXPECT_TRUE(t.Shown("Female"));
    EXPECT_FALSE(t.Shown("Male"));
    // Windows receive ownership and the worn item.
    SkinWindow* body = t.windows[0];
    // Body 3 is worn, 8 is merely owned and 0 is neither, which covers the three states a window
    // can be told about.
    EXPECT_EQ(body->EquipedElementIndex(), 3);
    EXPECT_TRUE(body->IsAvaleble(8));
    EXPECT_FALSE(body->IsAvaleble(0));
    EXPECT_EQ(t.windows[5]->SelectedElementIndex(), 2);
    EXPECT_EQ(t.skins->HairSelectedIndex(), 2);
    EXPECT_EQ(t.hasPesel, 0);
}

TEST(SkinManager, AnUnusableStoredRecordIsReplacedAndAShortOneIsPadded) {
    {
        ScopedLogCapture log;
        AppearanceWorld t;
        // Not valid JSON, so the catalogue logs an error, makes a first-start record and stores it
        // over the broken text.
        t.SeedRecord("{broken");
        t.AddSaveAndWallet();
        t.AddCatalogue();
        t.Settle();
        EXPECT_TRUE(log->Contains(LogLevel::Error, "stored skin info is unusable"));
        EXPECT_EQ(t.skins->info().sexes, (std::vector<bool>{true, true, false}));
        EXPECT_EQ(t.Stored().USER_SKIN_KEY, t.skins->info().ToJson());
    }
    {
        AppearanceWorld t;
        // Five hairs where eight are expected, and no other lists at all. Hair 4 is the dog hat,
        // so loading it as owned raises the hat event once.
        t.SeedRecord(R"({"eqyuipedHair":4,"hairs":[false,false,false,false,true]})");
        t.AddSaveAndWallet();
        t.AddCatalogue();
        t.Settle();
        EXPECT_EQ(t.skins->info().hairs.size(), 8u);
        EXPECT_EQ(t.skins->info().faces.size(), 16u);
        EXPECT_EQ(t.hasPesel, 1);
        t.skins->HairBuy(7);  // inside the padded list
        EXPECT_TRUE(t.skins->info().hairs[7]);
    }
}

// Every item is previewed and none equipped, so the look, the record and the published text must
// all end as they began.
TEST(SkinManager, PreviewWithoutEquipLeavesTheCharacterAsItWas) {
    Loaded t(WornRecord(0, 1, 2, 3, 4, 5, 6, 7));
    const std::string before = t.skins->info().ToJson();
    auto worn = t.skins->PlayerMTL();
    // A copy by value is needed: `worn` points at the live material, and comparing that with
    // itself would pass whatever the preview did.
    const Material wornCopy = *worn;

    t.skins->OpenSkinsPanel();
    // Opening the panel moves the bodies to the edit material. Selections then write there, and
    // closing only has to put the worn material back.
    for (auto* r : t.bodies) EXPECT_EQ(r->sharedMaterial(), t.skins->PlayerEditMTL());
    t.skins->BodyColorSelect(9);
    t.skins->TShirtColorSelect(10);
    t.skins->PantsColorSelect(11);
    t.skins->ShoesColorSelect(0);
    t.skins->FaceSelect(0);
    t.skins->HairColorSelect(8);
    t.skins->HairSelect(6);
    EXPECT_EQ(t.skins->PlayerEditMTL()->GetColor("_BodyColor"), Palette(9));
    EXPECT_EQ(t.HairColor(), Palette(8));
    EXPECT_EQ(t.hairShown.back(), 6);
    t.skins->CloseSkinsPanel();

    for (auto* r : t.bodies) EXPECT_EQ(r->sharedMaterial(), worn);
    EXPECT_EQ(worn->colors(), wornCopy.colors());
    EXPECT_EQ(worn->textures(), wornCopy.textures());
    // Hair shape and colour are not part of the body material, so closing must restore them
    // separately: shape 2 and colour 3 from the record.
    EXPECT_EQ(t.hairShown.back(), 2);
    EXPECT_EQ(t.HairColor(), Palette(3));
    EXPECT_EQ(t.skins->info().ToJson(), before);
    EXPECT_EQ(t.published.back(), before);
}

TEST(SkinManager, RecolouringTheHairChangesOnlyTheCatalogueCharacter) {
    Loaded t(WornRecord(0, 1, 2, 3, 4, 5, 6, 7));
    const Color before = t.other->sharedMaterial()->GetColor("_MainColor");
    t.skins->OpenSkinsPanel();
    t.skins->HairColorSelect(10);
    t.skins->HairColorEquip(10);
    t.skins->CloseSkinsPanel();
    EXPECT_EQ(t.HairColor(), Palette(10));
    // Both checks are needed. Tinting the shared material in place would keep this pointer equal
    // and be caught only by the colour, while handing the other model a different material would
    // be caught here.
    EXPECT_EQ(t.other->sharedMaterial(), MaterialLibrary::Get(t.w, "Hair")) << "the other model keeps its material";
    EXPECT_EQ(t.other->sharedMaterial()->GetColor("_MainColor"), before) << "and its colour";
}

TEST(SkinManager, EquipChangesTheWornLookAndClosingSavesAndPublishes) {
    Loaded t(WornRecord(0, 1, 2, 3, 4, 5, 6, 7));
    t.skins->OpenSkinsPanel();
    // None of these items is owned in the record, yet the equips take effect: ownership is not
    // checked at this level.
    t.skins->BodyColorEquip(9);
    t.skins->TShirtColorEquip(10);
    t.skins->PantsColorEquip(11);
    t.skins->ShoesColorEquip(2);
    t.skins->FaceEquip(12);
    t.skins->HairColorEquip(8);
    t.skins->HairEquip(5);
    // Compares with the original record, so a save made by any of the calls above would fail here.
    // Only the close below writes.
    EXPECT_EQ(t.Stored().USER_SKIN_KEY, WornRecord(0, 1, 2, 3, 4, 5, 6, 7).ToJson());  // no Equip saves
    t.skins->CloseSkinsPanel();
    auto m = t.skins->PlayerMTL();
    EXPECT_EQ(m->GetColor("_BodyColor"), Palette(9));
    EXPECT_EQ(m->GetColor("_TshirtColor"), Palette(10));
    // The property is spelled `_PentsColor`. A tidier spelling here would read a different
    // property.
    EXPECT_EQ(m->GetColor("_PentsColor"), Palette(11));
    EXPECT_EQ(m->GetColor("_ShoesColor"), Palette(2));
    EXPECT_EQ(m->GetTexture("_FaceMask"), MaterialLibrary::Texture("face:12"));
    EXPECT_EQ(t.HairColor(), Palette(8));
    EXPECT_EQ(t.hairShown.back(), 5);
    const SkinsInfo& s = t.skins->info();
    EXPECT_EQ(std::vector<int>({s.eqyuipedBody, s.eqyuipedTshirt, s.eqyuipedPants, s.eqyuipedShoes, s.eqyuipedFace,
                                s.eqyuipedHairColor, s.eqyuipedHair}),
              std::vector<int>({9, 10, 11, 2, 12, 8, 5}));
    EXPECT_EQ(t.Stored().USER_SKIN_KEY, s.ToJson());
    EXPECT_EQ(t.published.back(), s.ToJson());
}

// Drives the seven purchase methods through pointers to members, each paired with the list it must
// change. The wallet starts with 0 coins, so these calls record ownership without asking for a
// balance.
TEST(SkinManager, EveryPurchaseRecordsOwnershipAndSaves) {
    Loaded t(WornRecord(0, 1, 2, 3, 4, 5, 6, 7));
    SkinsInfo stored;
    std::string error;
    using Buy = void (SkinManager::*)(int);
    struct Case {
        Buy buy;
        std::vector<bool> SkinsInfo::*list;
    };
    for (const Case& c : {Case{&SkinManager::BodyColorBuy, &SkinsInfo::bodyColors},
                          Case{&SkinManager::HairColorBuy, &SkinsInfo::hairColors},
                          Case{&SkinManager::TShirtColorBuy, &SkinsInfo::tshirtColors},
                          Case{&SkinManager::PantColorBuy, &SkinsInfo::pantsColors},
                          Case{&SkinManager::ShoesColorBuy, &SkinsInfo::shoesColors},
                          Case{&SkinManager::FaceBuy, &SkinsInfo::faces}, Case{&SkinManager::HairBuy, &SkinsInfo::hairs}}) {
        (t.skins->*c.buy)(0);
        ASSERT_TRUE(SkinsInfo::Parse(t.Stored().USER_SKIN_KEY, stored, error));
        EXPECT_TRUE((stored.*c.list)[0]);
        EXPECT_TRUE((t.skins->info().*c.list)[0]);
    }
    // Hair 0 was bought in the loop, but the hat at index 4 is not owned yet, so the event stays
    // silent.
    EXPECT_EQ(t.hasPesel, 0);

    t.skins->HairBuy(4);
    EXPECT_EQ(t.hasPesel, 1);
    t.skins->HairBuy(6);  // any hair purchase while the hat is owned reports it again
    EXPECT_EQ(t.hasPesel, 2);
}

TEST(SkinManager, IndicesOutsideTheCatalogueAreRefusedWithAWarning) {
    Loaded t(WornRecord(0, 1, 2, 3, 4, 5, 6, 7));
    ScopedLogCapture log;
    const std::string before = t.skins->info().ToJson();
    // The offsets push each index past its own list. For 12, the body gets 12 of 12, the hair 20
    // of 8, the bought face 28 of 16 and the selected face 16 of 16; -1 gets no offset and stays
    // negative.
    for (int index : {-1, 12, 1000}) {
        t.skins->BodyColorBuy(index);
        t.skins->HairBuy(index + 8 * (index > 0));
        t.skins->FaceBuy(index + 16 * (index > 0));
        t.skins->BodyColorEquip(index);
        t.skins->HairColorSelect(index);
        t.skins->FaceSelect(index + 4 * (index > 0));
        t.skins->CheckAvaleble(index);
    }
    // Seven calls in each of three passes make 21 refusals at most to log; the test asks only for
    // a lower bound.
    EXPECT_GE(log->Count(LogLevel::Warning), 9u);
    EXPECT_EQ(t.skins->PlayerMTL()->GetColor("_BodyColor"), Palette(1));
    EXPECT_EQ(t.HairColor(), Palette(3));
    EXPECT_EQ(t.skins->info().eqyuipedSex, 0);
    // Works on a copy so the catalogue's record is left alone. The last pass leaves body index
    // 1000 there although the colour did not change; with that one field put back, the rest must
    // equal the starting record.
    SkinsInfo now = t.skins->info();
    now.eqyuipedBody = 1;  // Equip records the index as given
    EXPECT_EQ(now.ToJson(), before);
}

TEST(SkinManager, CharacterButtonsPreviewAndEquipSets) {
    Loaded t(WornRecord(0, 1, 2, 3, 4, 5, 6, 7));
    // An unowned set is only shown, together with its buy button, and the worn set in the record
    // stays 0.
    t.skins->CheckAvaleble(2);  // not owned
    EXPECT_TRUE(t.Shown("Pomni"));
    EXPECT_TRUE(t.Shown("PomniOn"));
    EXPECT_FALSE(t.Shown("Male"));
    EXPECT_TRUE(t.Shown("BuySex"));
    EXPECT_TRUE(t.Shown("Menu"));  // previewing leaves the menu components alone
    EXPECT_EQ(t.skins->info().eqyuipedSex, 0);
    // Ends the preview by showing the set the record still names.
    t.skins->CloseSex();
    EXPECT_TRUE(t.Shown("Male"));
    EXPECT_TRUE(t.Shown("MaleOn"));
    EXPECT_FALSE(t.Shown("Pomni"));
    EXPECT_FALSE(t.Shown("BuySex"));

    // The same call on an owned set equips it at once and offers no purchase.
    t.skins->CheckAvaleble(1);
    EXPECT_EQ(t.skins->info().eqyuipedSex, 1);
    EXPECT_TRUE(t.Shown("Female"));
    EXPECT_FALSE(t.Shown("BuySex"));

    // Equipping does not ask for ownership. For this set it also hides the menu components, and
    // returning to set 0 brings them back.
    t.skins->EquipSex(2);
    EXPECT_EQ(t.skins->info().eqyuipedSex, 2);
    EXPECT_FALSE(t.Shown("Menu"));
    EXPECT_FALSE(t.skins->info().sexes[2]);  // nothing makes the pomni set owned
    t.skins->EquipSex(0);
    EXPECT_TRUE(t.Shown("Menu"));
}

// One call does what would otherwise take a purchase, an equip and a close: it owns, wears, saves
// and publishes hair 4. The hat event is not raised on this path, unlike a hair purchase.
TEST(SkinManager, EquipPeselGrantsWearsAndSavesTheHat) {
    Loaded t(WornRecord(0, 1, 2, 3, 4, 5, 6, 7));
    t.skins->EquipPesel();
    const SkinsInfo& s = t.skins->info();
    EXPECT_TRUE(s.hairs[4]);
    EXPECT_EQ(s.eqyuipedHair, 4);
    EXPECT_EQ(t.windows[5]->EquipedElementIndex(), 4);
    EXPECT_TRUE(t.windows[5]->IsAvaleble(4));
    EXPECT_EQ(t.hairShown.back(), 4);
    EXPECT_EQ(t.Stored().USER_SKIN_KEY, s.ToJson());
    EXPECT_EQ(t.published.back(), s.ToJson());
    EXPECT_EQ(t.hasPesel, 0);
}

TEST(SkinManager, OnlineLevelWaitsForThePlayerMotor) {
    AppearanceWorld t;
    // The online scene must be current before the catalogue is added, since the wait for the motor
    // depends on the scene.
    t.w.LoadSceneNow(nlohmann::json::object({{"objects", nlohmann::json::array()}}), SkinManager::kOnlineScene, 3);
    t.SeedRecord(WornRecord(0, 1, 2, 3, 4, 5, 6, 7).ToJson());
    t.AddSaveAndWallet();
    ScopedLogCapture log;
    t.AddCatalogue();
    // Half a second of frames without a motor: the catalogue reports the wait and publishes
    // nothing, although a usable record is stored.
    t.Settle(30);
    EXPECT_TRUE(log->Contains(LogLevel::Info, "SkinManager RobloxController.Instance = null"));
    EXPECT_TRUE(t.published.empty());
    // The motor's arrival ends the wait. Within 12 frames the stored record is published, and only
    // once.
    t.Make("Player")->AddComponent<RobloxController>();
    t.Settle(12);
    EXPECT_EQ(t.published.size(), 1u);
}

TEST(SkinManager, InstanceAndSharedListsFollowTheCatalogue) {
    AppearanceWorld t;
    EXPECT_TRUE(SkinManager::Colors().empty());
    t.AddSaveAndWallet();
    t.AddCatalogue();
    // No frame has run since the catalogue was added, so the instance and the shared lists are
    // ready as soon as its fields are read.
    EXPECT_EQ(SkinManager::Instance.get(), t.skins);
    EXPECT_EQ(SkinManager::Colors().size(), 12u);
    EXPECT_EQ(SkinManager::Faces().size(), 16u);
    t.w.Destroy(&t.skins->gameObject());
    // One frame lets the destruction take effect. After it the shared accessors return empty data
    // instead of lists from a catalogue that is gone.
    t.Settle(1);
    EXPECT_FALSE(SkinManager::Instance);
    EXPECT_TRUE(SkinManager::Colors().empty());
    EXPECT_TRUE(SkinManager::Info().hairs.empty());
}
