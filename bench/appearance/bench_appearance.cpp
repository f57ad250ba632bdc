// The skin info string is written on every panel close and read on every copy of every
// networked player; a model applies it on each change. These figures say what one costs.
#include <benchmark/benchmark.h>

#include "engine/anim/AnimTypes.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderers.h"
#include "engine/ui/Widgets.h"
#include "game/appearance/AppearanceTypes.h"
#include "game/appearance/ModelSkiinManager.h"
#include "game/appearance/SkinManager.h"

using namespace brisko;

namespace {

// Measures what a skin record costs to write as JSON, to parse back and to apply to a model.
// FullRecord supplies the data for all these runs. The model benchmark needs a whole world first:
// a catalogue, an instantiated template and a manager whose lists name the template's parts, with
// setup kept outside the timed loop.
SkinsInfo FullRecord() {
    SkinsInfo s;
    s.eqyuipedSex = 1;
    s.eqyuipedHair = 4;
    s.eqyuipedHairColor = 7;
    s.eqyuipedFace = 11;
    s.PadLists();
    // The bound comes from faces.size(), so PadLists has to run before this. Indexes 0, 3, 6 and
    // so on are set.
    for (size_t i = 0; i < s.faces.size(); i += 3) s.faces[i] = true;
    return s;
}

void BM_SkinInfoWrite(benchmark::State& state) {
    SkinsInfo s = FullRecord();
    for (auto _ : state) benchmark::DoNotOptimize(s.ToJson());
    // Taken after the loop, so this extra write is not timed.
    state.counters["bytes"] = static_cast<double>(s.ToJson().size());
}
BENCHMARK(BM_SkinInfoWrite);

void BM_SkinInfoRead(benchmark::State& state) {
    const std::string text = FullRecord().ToJson();
    // The same record and error string serve every pass, so from the second pass on Parse writes
    // into a record that has been used before.
    SkinsInfo s;
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(SkinsInfo::Parse(text, s, error));
}
BENCHMARK(BM_SkinInfoRead);

void Read(Component& c, nlohmann::json data) { ApplyFields(c, std::move(data)); }

// A block character from its template, with the record parsed and applied as a remote
// player's copy does it on every change of its synchronised skin data.
void BM_RemoteModelApply(benchmark::State& state) {
    RegisterCoreTypes();
    RegisterUiTypes();
    RegisterRenderTypes();
    RegisterAnimTypes();
    RegisterAppearanceTypes();
    WorldOptions o;
    o.assetsDir = BRISKO_ASSETS_DIR;
    World w(std::move(o));
    auto* catalogue = w.CreateGameObject("Skins")->AddComponent<SkinManager>();
    nlohmann::json colors = nlohmann::json::array(), faces = nlohmann::json::array();
    for (int i = 0; i < 12; ++i) colors.push_back({i / 12.0, 0.5, 0.5, 1});
    for (int i = 0; i < 16; ++i) faces.push_back("face:" + std::to_string(i));
    Read(*catalogue, {{"_colors", colors}, {"_faces", faces}});
    auto tpl = w.LoadTemplate("BlockCharacter");
    if (!tpl) {
        state.SkipWithError("no BlockCharacter template");
        return;
    }
    auto* model = w.Instantiate(*tpl);
    model->name = "Remote";
    // These paths begin with the name given to the model just above; change one and the other must
    // follow.
    const std::string m = "Remote/Model/";
    nlohmann::json males = nlohmann::json::array(), females = nlohmann::json::array(), hairs = nlohmann::json::array();
    for (const char* part : {"Torso", "Head", "LeftArm", "RightArm", "LeftLeg", "RightLeg"}) {
        males.push_back(m + part + "/Male");
        females.push_back(m + part + "/Female");
    }
    for (int i = 0; i < 8; ++i) {
        std::string style = m + "Head/Hair/Style" + std::to_string(i);
        nlohmann::json renderers = nlohmann::json::array();
        // Style 7 gets an empty renderer list, while the other styles list their own path.
        if (i != 7) renderers.push_back(style);
        hairs.push_back({{"hairs", {style}}, {"hairRenderers", renderers}, {"hairIndexes", {0}},
                         {"materialReference", i == 4 ? "DogHat" : "Hair"}});
    }
    auto* skin = model->AddComponent<ModelSkiinManager>();
    Read(*skin, {{"_males", males}, {"_females", females}, {"_bodysMale", males}, {"_bodysFemale", females},
                 {"_hairInfos", hairs}});
    // The two records differ in sex and hair, so switching between them gives the model something
    // to change.
    SkinsInfo a = FullRecord(), b = FullRecord();
    b.eqyuipedSex = 0;
    b.eqyuipedHair = 2;
    const std::string texts[2] = {a.ToJson(), b.ToJson()};
    size_t n = 0;
    // n++ & 1 runs 0, 1, 0, 1, so no call receives the text that the previous one did.
    for (auto _ : state) skin->GetUserSkin(texts[n++ & 1]);
}
BENCHMARK(BM_RemoteModelApply);

}  // namespace

BENCHMARK_MAIN();
