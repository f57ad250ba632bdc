/*
 * Checks how a stored look reaches a remote player's model and how hair pieces follow the
 * catalogue's selected style. The model tests hand a record over as JSON text or as a struct, then
 * compare material pointers, colours and visibility, so both the look and the reuse of materials
 * are covered. The hair piece test starts without a catalogue, adds one later and then drives the
 * pieces by selecting styles. Each test builds its own world, so no state passes between them.
 */
#include <gtest/gtest.h>

#include "game/appearance/AppearanceWorld.h"
#include "game/appearance/ModelSkiinManager.h"

using namespace brisko;
using namespace brisko::test;

namespace {

/// A remote player's model: three sets, two body renderers, and eight hair styles whose
/// renderers carry the hair colour in slots 0 and 2.
struct Model : AppearanceWorld {
    // The named objects are made before the component's fields are read, because the fields refer
    // to them by name. PB appears in no field, so the component is never told about that renderer.
    Model() {
        AddCatalogue();
        for (auto* n : {"M", "F", "P"}) Make(n);
        Body("MB");
        Body("FB");
        pomni = Make("PB")->AddComponent<MeshRenderer>();
        pomni->SetSharedMaterial(std::make_shared<Material>("Character"));
        nlohmann::json infos = nlohmann::json::array();
        for (int i = 0; i < 8; ++i) {
            std::string n = std::to_string(i);
            Make("H" + n);
            auto* r = Make("HR" + n)->AddComponent<MeshRenderer>();
            // Three separate materials per renderer let a pointer comparison tell a replaced slot
            // from an untouched one. Slot 1 is missing from hairIndexes and must keep its own.
            for (size_t s = 0; s < 3; ++s) r->SetSharedMaterialAt(s, std::make_shared<Material>());
            hairRenderers.push_back(r);
            infos.push_back({{"hairs", {"H" + n}}, {"hairRenderers", {"HR" + n}}, {"hairIndexes", {0, 2}},
                             {"materialReference", "Hair"}});
        }
        model = Make("Remote")->AddComponent<ModelSkiinManager>();
        ReadFields(*model, {{"_males", {"M"}},
                            {"_females", {"F"}},
                            {"_pomni", {"P"}},
                            {"_bodysMale", {"MB"}},
                            {"_bodysFemale", {"FB"}},
                            {"_hairInfos", infos}});
    }
    // The order is fixed: MB, FB, PB, then three slots for each of the eight hair renderers, 27
    // pointers in all. Comparing two results compares identity, not contents, so equal lists mean
    // that no material was replaced in between.
    std::vector<std::shared_ptr<Material>> Materials() {
        std::vector<std::shared_ptr<Material>> out{w.FindByPath("MB")->GetComponent<MeshRenderer>()->sharedMaterial(),
                                                   w.FindByPath("FB")->GetComponent<MeshRenderer>()->sharedMaterial(),
                                                   pomni->sharedMaterial()};
        for (auto* r : hairRenderers)
            for (auto& m : r->sharedMaterials()) out.push_back(m);
        return out;
    }
    std::vector<bool> HairsShown() {
        std::vector<bool> out;
        for (int i = 0; i < 8; ++i) out.push_back(Shown("H" + std::to_string(i)));
        return out;
    }

    ModelSkiinManager* model = nullptr;
    MeshRenderer* pomni = nullptr;
    std::vector<MeshRenderer*> hairRenderers;
};

}  // namespace

TEST(ModelSkiinManager, AppliesTheRecordAndReusesItsMaterials) {
    Model t;
    // The arguments run sex, body, hair, hair colour, T-shirt, trousers, shoes, face. Here 2 is
    // the body colour, 3 the hair style and 8 the face.
    SkinsInfo s = WornRecord(1, 2, 3, 4, 5, 6, 7, 8);
    t.model->GetUserSkin(s.ToJson());
    EXPECT_TRUE(t.Shown("F"));
    EXPECT_FALSE(t.Shown("M"));
    EXPECT_FALSE(t.Shown("P"));
    auto body = t.model->PlayerMTL();
    ASSERT_TRUE(body);
    EXPECT_EQ(t.Materials()[0], body);
    EXPECT_EQ(t.Materials()[1], body);
    EXPECT_EQ(body->GetColor("_BodyColor"), Palette(2));
    EXPECT_EQ(body->GetColor("_TshirtColor"), Palette(5));
    EXPECT_EQ(body->GetColor("_PentsColor"), Palette(6));
    EXPECT_EQ(body->GetColor("_ShoesColor"), Palette(7));
    EXPECT_EQ(body->GetTexture("_FaceMask"), MaterialLibrary::Texture("face:8"));
    EXPECT_EQ(t.HairsShown(), (std::vector<bool>{false, false, false, true, false, false, false, false}));
    // One shared copy of the reference per hair style, in the named slots only.
    auto* r = t.hairRenderers[3];
    EXPECT_EQ(r->SharedMaterialAt(0), r->SharedMaterialAt(2));
    EXPECT_NE(r->SharedMaterialAt(0), r->SharedMaterialAt(1));
    EXPECT_NE(r->SharedMaterialAt(0), MaterialLibrary::Get(t.w, "Hair"));
    EXPECT_EQ(r->SharedMaterialAt(0)->GetColor("_MainColor"), Palette(4));
    EXPECT_NE(t.hairRenderers[2]->SharedMaterialAt(0), r->SharedMaterialAt(0));

    auto first = t.Materials();
    // The same look again, now as a struct instead of text, must leave the 27 pointers as they
    // were.
    t.model->EquipSkin(s);
    EXPECT_EQ(t.Materials(), first);

    // A later apply only recolours and reshows.
    SkinsInfo pomni = WornRecord(2, 9, 4, 10, 5, 6, 7, 8);
    t.model->EquipSkin(pomni);
    EXPECT_EQ(t.Materials(), first);
    EXPECT_TRUE(t.Shown("P"));
    EXPECT_FALSE(t.Shown("F"));
    EXPECT_EQ(body->GetColor("_BodyColor"), Palette(9));
    EXPECT_EQ(t.pomni->sharedMaterial(), first[2]);  // the pomni set's own renderers are not touched
    // r belongs to style 3 while the record now wears style 4, so a new hair colour also reaches a
    // style that is not worn.
    EXPECT_EQ(r->SharedMaterialAt(2)->GetColor("_MainColor"), Palette(10));
    EXPECT_EQ(t.HairsShown()[4], true);
}

TEST(ModelSkiinManager, HairOrColoursOutsideTheListsAndBadTextLeaveThingsAlone) {
    Model t;
    // A valid look comes first, so that a kept value can be told from a default: the colour and
    // face checks below expect this record's numbers.
    t.model->EquipSkin(WornRecord(0, 2, 3, 4, 5, 6, 7, 8));
    SkinsInfo odd = t.model->info();
    // The eight styles are numbered 0 to 7, so 8 matches none and they are all hidden. A colour or
    // face out of range instead keeps the previous one.
    odd.eqyuipedHair = 8;
    odd.eqyuipedBody = 40;
    odd.eqyuipedFace = -3;
    odd.eqyuipedHairColor = 12;
    t.model->EquipSkin(odd);
    EXPECT_EQ(t.HairsShown(), std::vector<bool>(8, false));
    EXPECT_EQ(t.model->PlayerMTL()->GetColor("_BodyColor"), Palette(2));
    EXPECT_EQ(t.model->PlayerMTL()->GetTexture("_FaceMask"), MaterialLibrary::Texture("face:8"));
    EXPECT_EQ(t.hairRenderers[3]->SharedMaterialAt(0)->GetColor("_MainColor"), Palette(4));

    ScopedLogCapture log;
    // A value of the wrong type and an empty text log one error each. Neither replaces the record,
    // so body index 40 is still in it although it was never applied as a colour.
    t.model->GetUserSkin("{\"eqyuipedSex\":\"x\"}");
    t.model->GetUserSkin("");
    EXPECT_EQ(log->Count(LogLevel::Error), 2u);
    EXPECT_EQ(t.model->info().eqyuipedBody, 40);
}

TEST(HairColorModel, FollowsTheCatalogueOnceItExists) {
    AppearanceWorld t;
    auto makeModel = [&](int index) {
        auto* holder = t.Make("Style" + std::to_string(index));
        auto* piece = t.Make("Piece" + std::to_string(index));
        auto* m = holder->AddComponent<HairColorModel>();
        ReadFields(*m, {{"_hairs", {piece->name}}, {"_index", index}, {"_time", 0.1}});
        return m;
    };
    // Enabled before the catalogue exists: it keeps looking every 0.1 s.
    makeModel(0);
    makeModel(2);
    auto* disabled = makeModel(5);
    t.Settle(3);
    EXPECT_TRUE(t.Shown("Piece0"));
    t.SeedRecord(WornRecord(0, 1, 2, 3, 4, 5, 6, 7).ToJson());
    t.AddSaveAndWallet();
    t.AddCatalogue();
    t.Settle(1);
    t.skins->HairSelect(2);  // the catalogue's hair index before the models have found it
    // Seven frames of 1/60 s make about 0.117 s, longer than one 0.1 s wait. The selection was
    // made earlier, so the models must read the current index when they find the catalogue.
    for (int i = 0; i < 7; ++i) t.w.Frame(1.0 / 60);  // a little over 0.1 s
    EXPECT_FALSE(t.Shown("Piece0"));
    EXPECT_TRUE(t.Shown("Piece2"));

    // No frames run between this selection and its checks, so the change has to arrive through the
    // event and not through the timed search.
    t.skins->HairSelect(0);
    EXPECT_TRUE(t.Shown("Piece0"));
    EXPECT_FALSE(t.Shown("Piece2"));
    EXPECT_FALSE(t.Shown("Piece5"));

    disabled->SetEnabled(false);
    // Style 5 is this model's own, so its piece would appear here if disabling had left the
    // subscription in place.
    t.skins->HairSelect(5);
    EXPECT_FALSE(t.Shown("Piece5"));
    disabled->SetEnabled(true);  // subscribes again and shows the current style
    EXPECT_TRUE(t.Shown("Piece5"));
    // Hiding the piece without another enable shows that the subscription is back, not just that
    // the index was read once.
    t.skins->HairSelect(2);
    EXPECT_FALSE(t.Shown("Piece5"));
    EXPECT_TRUE(t.Shown("Piece2"));
}
