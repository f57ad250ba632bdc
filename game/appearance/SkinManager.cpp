/*
 * Keeps the local character's appearance: the record of owned and worn items, the materials that
 * show it, and its copy in the player's save. GetSkinInfo runs once the save is ready, reads or
 * creates the record, and fills the palettes and two body materials. _playerMTL holds the worn
 * look and _playerEditMTL the one being tried on while the panel is open. For body colours and
 * faces, Select methods paint the edit material, Equip methods paint the worn one and update the
 * record, and Buy methods mark an item as owned and save. Closing the panel restores the worn
 * look, saves it and announces it.
 */
#include "game/appearance/SkinManager.h"

#include "game/core/GameHooks.h"
#include "game/core/OverlayGate.h"

#include "engine/core/Singleton.h"
#include "game/appearance/SkinWindow.h"
#include "game/character/RobloxController.h"
#include "game/course/PlayerSave.h"

namespace brisko {

namespace {

void ShowAll(std::vector<Ref<GameObject>>& list, bool value) {
    for (auto& go : list)
        if (go) go->SetActive(value);
}

void Show(Ref<GameObject>& go, bool value) {
    if (go) go->SetActive(value);
}

}  // namespace

void SkinManager::Fields(FieldVisitor& v) {
    v("OnSkinInfoChanged", OnSkinInfoChanged);
    v("OnHasPesel", OnHasPesel);
    v("_males", _males);
    v("_females", _females);
    v("_pomni", _pomni);
    v("_menuComponents", _menuComponents);
    v("_maleActive", _maleActive);
    v("_femaleActive", _femaleActive);
    v("_pomniActive", _pomniActive);
    v("_buySexButton", _buySexButton);
    v("_bodysMale", _bodysMale);
    v("_bodysFemale", _bodysFemale);
    v("_colors", _colors);
    v("_faces", _faces);
    v("_hairMaterials", _hairMaterials);
    v("_bodyPalitra", _bodyPalitra);
    v("_hairPalitra", _hairPalitra);
    v("_tshirtPalitra", _tshirtPalitra);
    v("_pantsPalitra", _pantsPalitra);
    v("_shoesPalitra", _shoesPalitra);
    v("_hair", _hair);
    v("_face", _face);
}

// Without an instance the list is empty, so ColorAt finds nothing and callers need no check of
// their own.
const std::vector<Color>& SkinManager::Colors() {
    static const std::vector<Color> none;
    return Instance ? Instance->_colors : none;
}

const std::vector<std::string>& SkinManager::Faces() {
    static const std::vector<std::string> none;
    return Instance ? Instance->_faces : none;
}

const SkinsInfo& SkinManager::Info() {
    static const SkinsInfo none;
    return Instance ? Instance->_info : none;
}

// Null for an index outside the list: with 3 colours, 0 to 2 give a colour, -1 and 3 give null.
// The pointer leads into the instance's own list, so use it at once and don't keep it.
const Color* SkinManager::ColorAt(int index) {
    auto& colors = Colors();
    if (index < 0 || index >= static_cast<int>(colors.size())) return nullptr;
    return &colors[static_cast<size_t>(index)];
}

std::shared_ptr<Texture2D> SkinManager::FaceAt(int index) {
    auto& faces = Faces();
    if (index < 0 || index >= static_cast<int>(faces.size())) return nullptr;
    return MaterialLibrary::Texture(faces[static_cast<size_t>(index)]);
}

// A null material is passed over quietly, which covers Select and Equip calls made before
// GetSkinInfo has created the materials. A bad index leaves the old colour in place.
void SkinManager::SetColorIndex(Material* m, const char* property, int index) {
    if (!m) return;
    if (const Color* c = ColorAt(index))
        m->SetColor(property, *c);
    else
        Log::Warning("SkinManager: colour {0} for {1} is outside the colour list; left as it was", index, property);
}

void SkinManager::SetFaceIndex(Material* m, int index) {
    if (!m) return;
    if (auto t = FaceAt(index))
        m->SetTexture("_FaceMask", t);
    else
        Log::Warning("SkinManager: face {0} is outside the face list; left as it was", index);
}

void SkinManager::Awake() {
    PublishNewest(Instance, this);
    // The function captures this, so OnDestroy has to take the entry out again.
    GameHooks::pointerWanted[this] = [this] { return _panelOpen; };
    // Only listeners that subscribe at run time (the hair models) hear the hair style.
    OnHairChanged.RemoveAllListeners();
    OnHairChanged.ClearPersistentCalls();
}

void SkinManager::Start() { StartRoutine(StartUp()); }

void SkinManager::OnDestroy() {
    GameHooks::pointerWanted.erase(this);
    ClearIfSelf(Instance, this);
    _info = SkinsInfo{};
}

Routine SkinManager::StartUp() {
    co_await Wait::NextFrame{};
    if (world().activeScene().name() != kOnlineScene) {
        Load();
        co_return;
    }
    // In the online scene the look is not loaded until a controller exists; this looks again every
    // 0.1 seconds and logs each wait.
    while (!RobloxController::Instance) {
        Log::Info("SkinManager RobloxController.Instance = null");
        co_await Wait::Seconds(0.1f);
    }
    Load();
}

// Without a PlayerSave nothing is loaded, and both body materials stay null.
void SkinManager::Load() {
    if (auto* save = PlayerSave::Instance.get()) save->ExecuteMyDelegateInQueue(this, [this] { GetSkinInfo(); });
}

// Copies the material of the first male body renderer that has one, so recolouring never reaches
// the shared original; with none to copy, it starts from a new "Character" material.
std::shared_ptr<Material> SkinManager::BaseMaterialCopy() {
    for (auto& r : _bodysMale)
        if (r && r->sharedMaterial()) return std::make_shared<Material>(*r->sharedMaterial());
    return std::make_shared<Material>("Character");
}

void SkinManager::GetSkinInfo() {
    std::string stored;
    if (auto* save = PlayerSave::Instance.get()) stored = save->Progress().USER_SKIN_KEY;
    // Two separate copies, both taken before PutOnBodies replaces the renderers' material, so the
    // worn and the edited look start from the same base.
    _playerMTL = BaseMaterialCopy();
    _playerEditMTL = BaseMaterialCopy();

    bool fresh = stored.empty();
    if (!fresh) {
        std::string error;
        if (SkinsInfo::Parse(stored, _info, error)) {
            // A record from an older catalogue may have shorter lists; the missing items are not owned.
            _info.PadLists();
            OnSkinInfoChanged.Invoke(stored);
        } else {
            Log::Error("SkinManager: the stored skin info is unusable ({0}); a new appearance replaces it: {1}", error,
                       stored);
            // Emptied because BuildFirstStartRecord appends to the lists; leftovers would make
            // them too long and shift the granted indices.
            _info = SkinsInfo{};
            fresh = true;
        }
    }
    if (fresh) {
        BuildFirstStartRecord();
        // Others (the networked player) hear the new look now, not when the panel first closes.
        OnSkinInfoChanged.Invoke(_info.ToJson());
    }

    // The bodies share this material object, so the colours ApplyWorn sets at the end show on them
    // without another assignment.
    PutOnBodies(_playerMTL);
    EquipSex(_info.eqyuipedSex);

    if (_bodyPalitra) _bodyPalitra->Init(_info.bodyColors, _info.eqyuipedBody);
    if (_hairPalitra) _hairPalitra->Init(_info.hairColors, _info.eqyuipedHairColor);
    // Has to come before the hair materials are painted below, which use _hairSelectedColor. An
    // index outside the colour list keeps the colour already there.
    if (const Color* c = ColorAt(_info.eqyuipedHairColor)) _hairSelectedColor = *c;
    if (_tshirtPalitra) _tshirtPalitra->Init(_info.tshirtColors, _info.eqyuipedTshirt);
    if (_pantsPalitra) _pantsPalitra->Init(_info.pantsColors, _info.eqyuipedPants);
    if (_shoesPalitra) _shoesPalitra->Init(_info.shoesColors, _info.eqyuipedShoes);
    if (_hair) _hair->Init(_info.hairs, _info.eqyuipedHair);
    if (_face) _face->Init(_info.faces, _info.eqyuipedFace);

    _hairSelectedIndex = _info.eqyuipedHair;
    OnHairChanged.Invoke(_info.eqyuipedHair);
    if (Owns(_info.hairs, SkinsInfo::kPeselHair)) OnHasPesel.Invoke();

    _equipedHairIndex = _info.eqyuipedHair;
    for (auto& m : OwnHairMaterials()) m->SetColor("_MainColor", _hairSelectedColor);

    // Both materials get the worn look, so the edit copy already matches before the panel first
    // opens.
    ApplyWorn(*_playerMTL);
    ApplyWorn(*_playerEditMTL);
}

void SkinManager::ApplyWorn(Material& m) {
    SetColorIndex(&m, "_BodyColor", _info.eqyuipedBody);
    SetColorIndex(&m, "_TshirtColor", _info.eqyuipedTshirt);
    SetColorIndex(&m, "_PentsColor", _info.eqyuipedPants);
    SetColorIndex(&m, "_ShoesColor", _info.eqyuipedShoes);
    SetFaceIndex(&m, _info.eqyuipedFace);
}

// Expects empty lists in _info, since it appends to them. Each item put on is also granted, so the
// new character wears nothing it doesn't own, and the finished record is saved at once.
void SkinManager::BuildFirstStartRecord() {
    auto& rnd = world().random();
    for (int i = 0; i < SkinsInfo::kColors; ++i) {
        _info.bodyColors.push_back(false);
        _info.hairColors.push_back(false);
        _info.tshirtColors.push_back(false);
        _info.pantsColors.push_back(false);
        _info.shoesColors.push_back(false);
    }
    _info.sexes = {true, true, false};
    Grant(_info.bodyColors, 0);
    // The draws for hair, T-shirt, pants and shoes start at 1, which keeps them off colour 0, the
    // one the body gets.
    int h = rnd.Range(1, SkinsInfo::kColors);
    Grant(_info.hairColors, h);
    if (const Color* c = ColorAt(h)) _hairSelectedColor = *c;
    int t = rnd.Range(1, SkinsInfo::kColors);
    int p = rnd.Range(1, SkinsInfo::kColors);
    int s = rnd.Range(1, SkinsInfo::kColors);
    Grant(_info.tshirtColors, t);
    Grant(_info.pantsColors, p);
    Grant(_info.shoesColors, s);
    for (int i = 0; i < SkinsInfo::kHairs; ++i) _info.hairs.push_back(false);
    for (int i = 0; i < SkinsInfo::kFaces; ++i) _info.faces.push_back(false);
    int a = rnd.Range(0, SkinsInfo::kHairs);
    Grant(_info.hairs, a);
    int f = rnd.Range(0, SkinsInfo::kFaces);
    Grant(_info.faces, f);
    _info.eqyuipedSex = 0;
    _info.eqyuipedBody = 0;
    _info.eqyuipedTshirt = t;
    _info.eqyuipedPants = p;
    _info.eqyuipedShoes = s;
    _info.eqyuipedFace = f;
    _info.eqyuipedHair = a;
    _info.eqyuipedHairColor = h;
    SaveInfo();
}

void SkinManager::PutOnBodies(const std::shared_ptr<Material>& m) {
    if (!m) return;
    for (auto* list : {&_bodysMale, &_bodysFemale})
        for (auto& r : *list)
            if (r) r->SetSharedMaterial(m);
}

// Serves both trying on and restoring. The record is not touched, so CloseSkinsPanel can undo a
// tried colour by passing the recorded index.
void SkinManager::SetHairMaterialsColor(int colorIndex) {
    const Color* c = ColorAt(colorIndex);
    if (!c) {
        Log::Warning("SkinManager: hair colour {0} is outside the colour list; left as it was", colorIndex);
        return;
    }
    _hairSelectedColor = *c;
    for (auto& m : OwnHairMaterials()) m->SetColor("_MainColor", *c);
}

const std::vector<std::shared_ptr<Material>>& SkinManager::OwnHairMaterials() {
    // Equal sizes mean the copies were already made, so the search through the renderers is not
    // repeated on later calls.
    if (_ownHairMaterials.size() == _hairMaterials.size()) return _ownHairMaterials;
    // The hair materials are the library's, shared by every character that wears them (the
    // other players' models too): the catalogue's own character gets copies, and only those
    // are recoloured.
    _ownHairMaterials.clear();
    Transform* character = nullptr;
    // Any body renderer leads to the character's root, from which the hair renderers are found
    // too.
    for (auto* list : {&_bodysMale, &_bodysFemale})
        for (auto& r : *list)
            if (r && !character) character = r->transform().root();
    std::vector<MeshRenderer*> renderers;
    if (character) renderers = character->gameObject().GetComponentsInChildren<MeshRenderer>(true);
    for (auto& name : _hairMaterials) {
        std::shared_ptr<Material> shared = MaterialLibrary::Get(world(), name);
        auto own = std::make_shared<Material>(*shared);
        for (MeshRenderer* r : renderers) {
            const size_t slots = r->sharedMaterials().size();
            // Slots are matched by material object, not by name. If slot 1 of a renderer holds the
            // shared material, only slot 1 gets the copy and its other slots stay as they are.
            for (size_t i = 0; i < slots; ++i)
                if (r->SharedMaterialAt(i) == shared) r->SetSharedMaterialAt(i, own);
        }
        _ownHairMaterials.push_back(std::move(own));
    }
    return _ownHairMaterials;
}

void SkinManager::SaveInfo() {
    auto* save = PlayerSave::Instance.get();
    if (!save) return;
    save->Progress().USER_SKIN_KEY = _info.ToJson();
    save->Save();
}

// Replaces only the record: materials, palettes and the save are not updated here.
void SkinManager::SetInfo(const std::string& json) {
    std::string error;
    if (!SkinsInfo::Parse(json, _info, error)) Log::Error("SkinManager: SetInfo ignored ({0})", error);
}

void SkinManager::OpenSkinsPanel() {
    // Set ahead of the early return below, so pointerWanted answers true even when the materials
    // don't exist yet.
    _panelOpen = true;
    // Opened from the course's settings screen: the panel takes its place.
    if (OverlayGate::IsUp(OverlayMember::SettingScreen)) GameHooks::Call(GameHooks::switchSettingsScreen);
    if (!_playerMTL || !_playerEditMTL) return;
    // Starts the edit from the worn look and so drops anything tried on but not equipped last
    // time. The bodies switch to the edit material only afterwards.
    for (const char* p : {"_BodyColor", "_TshirtColor", "_PentsColor", "_ShoesColor"})
        _playerEditMTL->SetColor(p, _playerMTL->GetColor(p));
    _playerEditMTL->SetTexture("_FaceMask", _playerMTL->GetTexture("_FaceMask"));
    PutOnBodies(_playerEditMTL);
}

void SkinManager::CloseSkinsPanel() {
    _panelOpen = false;
    // If face 5 was tried on over an equipped face 2, the bodies go back to the material that
    // still has face 2. Hair has no edit material, so its style and colour are put back separately
    // below.
    PutOnBodies(_playerMTL);
    OnHairChanged.Invoke(_equipedHairIndex);
    SetHairMaterialsColor(_info.eqyuipedHairColor);
    SaveInfo();
    OnSkinInfoChanged.Invoke(_info.ToJson());
}

// Set 0 is _males, 1 is _females and 2 is _pomni; another index hides all three.
void SkinManager::ShowSets(int index) {
    ShowAll(_males, index == 0);
    ShowAll(_females, index == 1);
    ShowAll(_pomni, index == 2);
    Show(_maleActive, index == 0);
    Show(_femaleActive, index == 1);
    Show(_pomniActive, index == 2);
}

// An owned set is recorded as worn at once. One that isn't owned is only shown, with the buy
// button, and the record keeps the previous set so that CloseSex can return to it.
void SkinManager::CheckAvaleble(int index) {
    if (Owns(_info.sexes, index)) {
        _info.eqyuipedSex = index;
        Show(_buySexButton, false);
    } else {
        Show(_buySexButton, true);
    }
    ShowSets(index);
}

// Does not check ownership; the caller must. Set 2 also hides the menu components, which
// CheckAvaleble leaves alone.
void SkinManager::EquipSex(int index) {
    _info.eqyuipedSex = index;
    Show(_buySexButton, false);
    ShowSets(index);
    ShowAll(_menuComponents, index != 2);
}

void SkinManager::CloseSex() { EquipSex(_info.eqyuipedSex); }

void SkinManager::EquipPesel() {
    _equipedHairIndex = SkinsInfo::kPeselHair;
    _info.eqyuipedHair = SkinsInfo::kPeselHair;
    // Lengthens the lists of a short record first, so that the hat's index exists when Grant marks
    // it.
    _info.PadLists();
    Grant(_info.hairs, SkinsInfo::kPeselHair);
    if (_hair) _hair->Init(_info.hairs, SkinsInfo::kPeselHair);
    OnHairChanged.Invoke(SkinsInfo::kPeselHair);
    // Must follow the changes above: closing puts back _equipedHairIndex and announces the record,
    // and both have to name the hat by then.
    CloseSkinsPanel();
    SaveInfo();
}

// Deletes every stored preference, not just those about appearance; the record in memory stays.
void SkinManager::ClearPrefs() {
    auto& prefs = world().prefs();
    prefs.DeleteAll();
    prefs.Save();
}

// Marks the item as owned and takes no payment. When Grant refuses the index, nothing is saved;
// category only words the warning.
void SkinManager::Buy(std::vector<bool>& list, int index, const char* category, bool save) {
    if (!Grant(list, index)) {
        Log::Warning("SkinManager: {0} {1} is not an item of the catalogue; nothing bought", category, index);
        return;
    }
    if (save) SaveInfo();
}

void SkinManager::BodyColorSelect(int index) { SetColorIndex(_playerEditMTL.get(), "_BodyColor", index); }
// Paints the worn material, which the bodies don't wear while the panel is open; the change shows
// on them when it closes. The save also waits until then.
void SkinManager::BodyColorEquip(int index) {
    SetColorIndex(_playerMTL.get(), "_BodyColor", index);
    _info.eqyuipedBody = index;
}
// Saved like every other purchase: the wallet has already stored the lower balance, and a
// colour kept only in memory would be lost with the coins if the game ended before the next save.
void SkinManager::BodyColorBuy(int index) { Buy(_info.bodyColors, index, "body colour", true); }

void SkinManager::HairColorSelect(int index) { SetHairMaterialsColor(index); }
// Paints nothing: the hair materials already have the colour if HairColorSelect came first, and
// CloseSkinsPanel paints the recorded one in any case.
void SkinManager::HairColorEquip(int index) {
    if (const Color* c = ColorAt(index)) _hairSelectedColor = *c;
    _info.eqyuipedHairColor = index;
}
void SkinManager::HairColorBuy(int index) { Buy(_info.hairColors, index, "hair colour", true); }

void SkinManager::TShirtColorSelect(int index) { SetColorIndex(_playerEditMTL.get(), "_TshirtColor", index); }
void SkinManager::TShirtColorEquip(int index) {
    SetColorIndex(_playerMTL.get(), "_TshirtColor", index);
    _info.eqyuipedTshirt = index;
}
void SkinManager::TShirtColorBuy(int index) { Buy(_info.tshirtColors, index, "T-shirt colour", true); }

void SkinManager::PantsColorSelect(int index) { SetColorIndex(_playerEditMTL.get(), "_PentsColor", index); }
void SkinManager::PantsColorEquip(int index) {
    SetColorIndex(_playerMTL.get(), "_PentsColor", index);
    _info.eqyuipedPants = index;
}
void SkinManager::PantColorBuy(int index) { Buy(_info.pantsColors, index, "pants colour", true); }

void SkinManager::ShoesColorSelect(int index) { SetColorIndex(_playerEditMTL.get(), "_ShoesColor", index); }
void SkinManager::ShoesColorEquip(int index) {
    SetColorIndex(_playerMTL.get(), "_ShoesColor", index);
    _info.eqyuipedShoes = index;
}
void SkinManager::ShoesColorBuy(int index) { Buy(_info.shoesColors, index, "shoes colour", true); }

// The style is shown by the listeners of OnHairChanged; what is worn stays unchanged until
// HairEquip.
void SkinManager::HairSelect(int index) {
    _hairSelectedIndex = index;
    OnHairChanged.Invoke(index);
}
void SkinManager::HairEquip(int index) {
    // Both indices must change together: CloseSkinsPanel restores the style from _equipedHairIndex
    // but saves the one in the record.
    _equipedHairIndex = index;
    _info.eqyuipedHair = index;
}
void SkinManager::HairBuy(int index) {
    if (!Grant(_info.hairs, index)) {
        Log::Warning("SkinManager: hair style {0} is not an item of the catalogue; nothing bought", index);
        return;
    }
    // Asks whether the hat is owned, not whether it was just bought, so each later hair purchase
    // raises the event again; listeners must accept repeats.
    if (Owns(_info.hairs, SkinsInfo::kPeselHair)) OnHasPesel.Invoke();
    SaveInfo();
}

void SkinManager::FaceSelect(int index) { SetFaceIndex(_playerEditMTL.get(), index); }
// Works as the colours do: the worn material and the record change now, the save follows when the
// panel closes.
void SkinManager::FaceEquip(int index) {
    SetFaceIndex(_playerMTL.get(), index);
    _info.eqyuipedFace = index;
}
void SkinManager::FaceBuy(int index) { Buy(_info.faces, index, "face", true); }

}  // namespace brisko
