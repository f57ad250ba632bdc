// A headless world with an in-memory store, a save store and a wallet, and a catalogue
// built in code the way a scene wires it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/MemoryWorld.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderers.h"
#include "engine/ui/Widgets.h"
#include "game/appearance/SkinManager.h"
#include "game/appearance/SkinWindow.h"
#include "game/course/CoinManager.h"
#include "game/course/PlayerProgress.h"
#include "game/course/PlayerSave.h"

namespace brisko::test {

/// Reads scene fields into a component, with paths resolved from the world's roots.
inline void ReadFields(Component& c, nlohmann::json data) { ApplyFields(c, std::move(data)); }

// Passes `out` on by reference, so the caller's pointer is filled in while the options for its
// world are still being built.
inline WorldOptions AppearanceOptions(MemoryPrefs*& out, uint64_t seed) { return MemoryOptions(out, seed); }

/// Colour i of the catalogue's list: all twelve differ.
inline Color Palette(int i) { return Color{static_cast<float>(i) / 12.0f, 0.5f, 1.0f - static_cast<float>(i) / 12.0f, 1}; }

// The order matters: `windows` is filled in it, and tests pick windows by position, so
// `windows[0]` is BodyWin and `windows[5]` is HairWin.
inline const char* const kWindows[] = {"BodyWin", "HairColorWin", "TshirtWin", "PantsWin", "ShoesWin", "HairWin", "FaceWin"};

/// World with save store and wallet; AddCatalogue builds the catalogue and its scene objects.
struct AppearanceWorld {
    explicit AppearanceWorld(uint64_t seed = 0x5eed) : w(AppearanceOptions(prefs, seed)) {}

    // Call it before the frames that load the save. The skin text is stored as given, without
    // parsing, so a test can seed broken, short or oddly spaced text.
    void SeedRecord(const std::string& skin, int coins = 0, int freeskin = 0) {
        PlayerProgress p;
        p.USER_SKIN_KEY = skin;
        p.coins = coins;
        p.freeskin = freeskin;
        prefs->SetString("save", p.ToJson());
    }
    // Reads the record back from the preferences store and not from `save`, so a match proves that
    // the data was really written. The read result is dropped, so a caller learns nothing of a
    // failed parse.
    PlayerProgress Stored() const {
        PlayerProgress::ReadResult r;
        return PlayerProgress::FromJson(prefs->GetString("save"), r);
    }
    void AddSaveAndWallet() {
        save = w.CreateGameObject("Save")->AddComponent<PlayerSave>();
        wallet = w.CreateGameObject("Wallet")->AddComponent<CoinManager>();
    }
    GameObject* Make(const std::string& name) { return w.CreateGameObject(name); }
    MeshRenderer* Body(const std::string& name) {
        auto* r = Make(name)->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(base);
        return r;
    }

    // Builds every object before the fields are read, because the fields name objects by path. No
    // frame runs here: the stored record is applied only once `Settle` has stepped the world,
    // which leaves a test time to add listeners of its own.
    SkinManager* AddCatalogue() {
        for (auto* n : {"Male", "Female", "Pomni", "Menu", "MaleOn", "FemaleOn", "PomniOn", "BuySex"}) Make(n);
        bodies = {Body("BodyM1"), Body("BodyM2"), Body("BodyF1")};
        // The catalogue's character wears the library's hair material, as another player's
        // model does.
        hair = Make("Hair")->AddComponent<MeshRenderer>();
        hair->transform().SetParent(&bodies[0]->transform(), false);
        hair->SetSharedMaterial(MaterialLibrary::Get(w, "Hair"));
        // Shares the library material with `hair` but stays outside the character, which makes it
        // the control for telling a private recolour from one that leaks into the library.
        other = Make("OtherHair")->AddComponent<MeshRenderer>();
        other->SetSharedMaterial(MaterialLibrary::Get(w, "Hair"));
        for (auto* n : kWindows) windows.push_back(Make(n)->AddComponent<SkinWindow>());
        skins = Make("Skins")->AddComponent<SkinManager>();
        nlohmann::json colors = nlohmann::json::array(), faces = nlohmann::json::array();
        // Twelve colours give valid indices 0 to 11, and the sixteen faces below give 0 to 15. The
        // tests on bounds and padding rely on these sizes.
        for (int i = 0; i < 12; ++i) {
            Color c = Palette(i);
            colors.push_back({c.r, c.g, c.b, c.a});
        }
        for (int i = 0; i < 16; ++i) faces.push_back("face:" + std::to_string(i));
        ReadFields(*skins, {{"_males", {"Male"}},
                            {"_females", {"Female"}},
                            {"_pomni", {"Pomni"}},
                            {"_menuComponents", {"Menu"}},
                            {"_maleActive", "MaleOn"},
                            {"_femaleActive", "FemaleOn"},
                            {"_pomniActive", "PomniOn"},
                            {"_buySexButton", "BuySex"},
                            {"_bodysMale", {"BodyM1", "BodyM2"}},
                            {"_bodysFemale", {"BodyF1"}},
                            {"_colors", colors},
                            {"_faces", faces},
                            {"_hairMaterials", {"Hair"}},
                            {"_bodyPalitra", "BodyWin"},
                            {"_hairPalitra", "HairColorWin"},
                            {"_tshirtPalitra", "TshirtWin"},
                            {"_pantsPalitra", "PantsWin"},
                            {"_shoesPalitra", "ShoesWin"},
                            {"_hair", "HairWin"},
                            {"_face", "FaceWin"}});
        // The listeners capture `this`, so the struct must stay at its address once the catalogue
        // exists. They keep every event in order, which lets tests check how often something was
        // reported as well as the last value.
        skins->OnSkinInfoChanged.AddListener([this](const std::string& s) { published.push_back(s); });
        skins->OnHairChanged.AddListener([this](int i) { hairShown.push_back(i); });
        skins->OnHasPesel.AddListener([this] { ++hasPesel; });
        return skins;
    }
    /// Frames until the queued loads have run.
    void Settle(int frames = 6) {
        // Six frames at 1/60 are a tenth of a second. A test that must show that nothing happens
        // passes a larger count.
        for (int i = 0; i < frames; ++i) w.Frame(1.0 / 60);
    }
    // False for a missing object as well as an inactive one, so a false result alone does not show
    // that the object exists. Only the object's own flag counts, not its parents'.
    bool Shown(const std::string& name) { return w.FindByPath(name) && w.FindByPath(name)->activeSelf(); }
    /// The hair colour the catalogue's character wears.
    Color HairColor() { return hair->sharedMaterial()->GetColor("_MainColor"); }

    // Must stay declared before `w`: the initialiser of `w` fills this pointer, and a later
    // declaration would set it back to null afterwards.
    MemoryPrefs* prefs = nullptr;  // owned by w
    World w;
    // The starting material of every body renderer. Its colours are what a test compares with to
    // see that no look has been applied yet.
    std::shared_ptr<Material> base = [] {
        auto m = std::make_shared<Material>("Character");
        m->name = "CharacterBody";
        return m;
    }();
    PlayerSave* save = nullptr;
    CoinManager* wallet = nullptr;
    SkinManager* skins = nullptr;
    // In the order BodyM1, BodyM2, BodyF1; the first one is the parent of `hair`.
    std::vector<MeshRenderer*> bodies;
    MeshRenderer* hair = nullptr;   // under the character
    MeshRenderer* other = nullptr;  // another character's hair, of the same library material
    std::vector<SkinWindow*> windows;
    std::vector<std::string> published;
    std::vector<int> hairShown;
    // A count and not a flag, since the event can be raised again for the same hat.
    int hasPesel = 0;
};

/// A record wearing the given items, owning males, females and everything worn.
inline SkinsInfo WornRecord(int sex, int body, int hair, int hairColor, int tshirt, int pants, int shoes, int face) {
    SkinsInfo s;
    s.eqyuipedSex = sex;
    s.eqyuipedBody = body;
    s.eqyuipedHair = hair;
    s.eqyuipedHairColor = hairColor;
    s.eqyuipedTshirt = tshirt;
    s.eqyuipedPants = pants;
    s.eqyuipedShoes = shoes;
    s.eqyuipedFace = face;
    // Padding has to come before the writes below, which index the lists unchecked. Arguments must
    // therefore lie inside the padded lists: hair 2 sets `hairs[2]`, while hair 8 would be past
    // the end of a list of eight.
    s.PadLists();
    // The third set stays unowned even when `sex` is 2, so such a record would wear something it
    // does not own.
    s.sexes[0] = s.sexes[1] = true;
    s.bodyColors[static_cast<size_t>(body)] = true;
    s.hairs[static_cast<size_t>(hair)] = true;
    s.hairColors[static_cast<size_t>(hairColor)] = true;
    s.tshirtColors[static_cast<size_t>(tshirt)] = true;
    s.pantsColors[static_cast<size_t>(pants)] = true;
    s.shoesColors[static_cast<size_t>(shoes)] = true;
    s.faces[static_cast<size_t>(face)] = true;
    return s;
}

}  // namespace brisko::test
