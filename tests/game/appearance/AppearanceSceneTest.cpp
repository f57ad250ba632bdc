/*
 * Plays the skin shop through its buttons in a full scene and checks three results: the materials
 * and objects on the character, the window buttons, and the stored record. A record and a coin
 * balance are put in the store before the scene loads. The test then previews, buys, equips and
 * closes in turn, so each step relies on the coins and worn items left by the one before. The last
 * step hands over the dog-hat reward directly, without an advertisement.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimTypes.h"
#include "engine/render/Renderers.h"
#include "game/appearance/AppearanceTypes.h"
#include "game/appearance/AppearanceWorld.h"
#include "game/appearance/FreeSkinPesel.h"
#include "game/course/CourseTypes.h"
#include "game/ui/FrontEndTypes.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// Registers every component family the scene uses; this must happen before the scene is loaded, as
// its components are created by type name.
struct SceneWorld : AppearanceWorld {
    SceneWorld() {
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterRenderTypes();
        RegisterAnimTypes();
        RegisterCourseTypes();
        RegisterFrontEndTypes();
        RegisterAppearanceTypes();
    }
    // The assertion leaves only this helper, so after a missing path the test records the failure
    // and carries on.
    void Click(const std::string& path) {
        auto* go = w.FindByPath(path);
        ASSERT_NE(go, nullptr) << path;
        go->GetComponent<Button>()->Click();
    }
    // Returns the shared material itself, so comparisons test for the same instance and not for
    // equal colours.
    std::shared_ptr<Material> Torso(const char* set) {
        return w.FindByPath(std::string("Character/Model/Torso/") + set)->GetComponent<MeshRenderer>()->sharedMaterial();
    }
};

}  // namespace

TEST(AppearanceScene, TheSkinWindowsDriveTheCatalogueOnTheCharacter) {
    SceneWorld t;
    // Sex 0, body 0, hair 1, with 120 coins: enough for one body colour but not for a hair style
    // as well.
    t.SeedRecord(WornRecord(0, 0, 1, 2, 3, 4, 5, 6).ToJson(), 120);
    ScopedLogCapture log;
    t.w.LoadSceneNow("appearance-test");
    t.Settle(10);
    // Warnings count as failures too, which catches scene wiring that loads but does not resolve
    // cleanly.
    for (auto& e : log->Entries())
        if (e.level != LogLevel::Info) ADD_FAILURE() << e.text;

    auto* skins = SkinManager::Instance.get();
    ASSERT_NE(skins, nullptr);
    EXPECT_EQ(t.Torso("Male"), skins->PlayerMTL());
    EXPECT_EQ(t.Torso("Female"), skins->PlayerMTL());
    EXPECT_TRUE(t.Shown("Character/Model/Head/Hair/Style1"));
    EXPECT_FALSE(t.w.FindByPath("Character/Model/Head/Hair/Style0")->activeSelf());
    EXPECT_TRUE(t.w.FindByPath("Canvas/Offer/OfferButton")->activeSelf());

    // Preview body colour 5, buy it (50 coins), equip, close.
    t.Click("Canvas/Open");
    // While the panel is open the character wears the edit material, so a preview leaves the worn
    // material alone.
    EXPECT_EQ(t.Torso("Male"), skins->PlayerEditMTL());
    t.Click("Canvas/Panel/BodyWindow/Content/E5");
    EXPECT_EQ(skins->PlayerEditMTL()->GetColor("_BodyColor"), skins->Colors()[5]);
    EXPECT_TRUE(t.w.FindByPath("Canvas/Panel/BodyWindow/Buy")->activeSelf());
    t.Click("Canvas/Panel/BodyWindow/Buy");
    EXPECT_TRUE(t.w.FindByPath("Canvas/Panel/BodyWindow/Equip")->activeSelf());
    t.Click("Canvas/Panel/BodyWindow/Equip");
    // A hair style costs 100: 70 left is not enough.
    t.Click("Canvas/Panel/HairWindow/Content/E6");
    EXPECT_TRUE(t.w.FindByPath("Canvas/Panel/HairWindow/NotEnough")->activeSelf());
    // The style is previewed although it cannot be paid for; only buying is refused.
    EXPECT_TRUE(t.w.FindByPath("Character/Model/Head/Hair/Style6")->activeSelf());
    t.Click("Canvas/Close");

    EXPECT_EQ(t.Torso("Male"), skins->PlayerMTL());
    EXPECT_EQ(skins->PlayerMTL()->GetColor("_BodyColor"), skins->Colors()[5]);
    // Closing drops the unpaid preview and returns to the worn style 1, while the equipped body
    // colour stays.
    EXPECT_FALSE(t.w.FindByPath("Character/Model/Head/Hair/Style6")->activeSelf());
    EXPECT_TRUE(t.w.FindByPath("Character/Model/Head/Hair/Style1")->activeSelf());
    auto stored = t.Stored();
    // 120 - 50 = 70: the preview of the hair style cost nothing.
    EXPECT_EQ(stored.coins, 70);
    SkinsInfo s;
    std::string error;
    ASSERT_TRUE(SkinsInfo::Parse(stored.USER_SKIN_KEY, s, error)) << error;
    EXPECT_EQ(s.eqyuipedBody, 5);
    EXPECT_TRUE(s.bodyColors[5]);
    EXPECT_FALSE(s.hairs[6]);

    // The pomni button previews the set it cannot wear; closing brings the worn one back.
    EXPECT_FALSE(t.w.FindByPath("Canvas/Panel")->activeSelf());
    t.Click("Canvas/Open");
    t.Click("Canvas/Panel/Sets/Pomni");
    EXPECT_TRUE(t.w.FindByPath("Character/Model/Torso/Pomni")->activeSelf());
    EXPECT_TRUE(t.w.FindByPath("Canvas/Panel/Sets/BuySex")->activeSelf());
    t.Click("Canvas/Close");
    EXPECT_TRUE(t.w.FindByPath("Character/Model/Torso/Male")->activeSelf());
    EXPECT_FALSE(t.w.FindByPath("Character/Model/Torso/Pomni")->activeSelf());

    // The dog-hat reward, as the ad scheduler would deliver it.
    t.w.FindByPath("Canvas/Offer")->GetComponent<FreeSkinPesel>()->OnReward(1, "Pesel");
    EXPECT_TRUE(t.w.FindByPath("Character/Model/Head/Hair/Style4")->activeSelf());
    EXPECT_FALSE(t.w.FindByPath("Canvas/Offer/OfferButton")->activeSelf());
    EXPECT_EQ(t.Stored().freeskin, 1);
}
