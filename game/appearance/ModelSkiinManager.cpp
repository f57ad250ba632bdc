/*
 * Dresses a character model from a skin record and switches hair styles for the local character. A
 * record string is parsed and passed to EquipSkin, which shows one body set, colours a body
 * material owned by this model and gives each hair style its own material copy. HairColorModel
 * keeps no record; it follows SkinManager's hair event, polling until a SkinManager exists.
 */
#include "game/appearance/ModelSkiinManager.h"

#include "game/appearance/SkinManager.h"

namespace brisko {

namespace {
void ShowAll(std::vector<Ref<GameObject>>& list, bool value) {
    for (auto& go : list)
        if (go) go->SetActive(value);
}
}  // namespace

void ModelSkiinManager::Fields(FieldVisitor& v) {
    v("_males", _males);
    v("_females", _females);
    v("_pomni", _pomni);
    v("_bodysMale", _bodysMale);
    v("_bodysFemale", _bodysFemale);
    v("_hairInfos", _hairInfos);
}

void ModelSkiinManager::GetUserSkin(const std::string& skindata) {
    // Parsed into a local, so whatever a failed parse leaves behind never reaches _info.
    SkinsInfo parsed;
    std::string error;
    if (!SkinsInfo::Parse(skindata, parsed, error)) {
        Log::Error("ModelSkiinManager: skin info ignored ({0})", error);
        return;
    }
    _info = parsed;
    EquipSkin(_info);
}

void ModelSkiinManager::EquipSkin(const SkinsInfo& info) {
    _info = info;
    // Made once per model, from the first male body renderer that has a material, and shared by
    // all its body renderers. Being a copy, it can be recoloured without changing other models
    // that use the source material.
    if (!_playerMTL) {
        std::shared_ptr<Material> base;
        for (auto& r : _bodysMale)
            if (r && (base = r->sharedMaterial())) break;
        _playerMTL = base ? std::make_shared<Material>(*base) : std::make_shared<Material>("Character");
        for (auto* list : {&_bodysMale, &_bodysFemale})
            for (auto& r : *list)
                if (r) r->SetSharedMaterial(_playerMTL);
    }
    // An index other than 0, 1 or 2 hides all three sets.
    ShowAll(_males, _info.eqyuipedSex == 0);
    ShowAll(_females, _info.eqyuipedSex == 1);
    ShowAll(_pomni, _info.eqyuipedSex == 2);

    // Indices outside the catalogue's lists (or no catalogue, as on a server) leave that
    // property as it was: a peer's record never reaches outside a list.
    auto color = [&](const char* property, int index) {
        if (const Color* c = SkinManager::ColorAt(index)) _playerMTL->SetColor(property, *c);
    };
    color("_BodyColor", _info.eqyuipedBody);
    color("_TshirtColor", _info.eqyuipedTshirt);
    color("_PentsColor", _info.eqyuipedPants);
    color("_ShoesColor", _info.eqyuipedShoes);
    if (auto face = SkinManager::FaceAt(_info.eqyuipedFace)) _playerMTL->SetTexture("_FaceMask", face);

    for (auto& h : _hairInfos)
        h.isInitedHairMaterial = InitMaterial(h.materialReference, h.hairIndexes, h.hairRenderers, h.isInitedHairMaterial);
    // An index that matches no style hides them all.
    for (size_t i = 0; i < _hairInfos.size(); ++i) ShowAll(_hairInfos[i].hairs, static_cast<int>(i) == _info.eqyuipedHair);
}

// The first call for a style puts one new material into the listed slots of its renderers; later
// calls recolour what is there. The returned true becomes the style's flag, which selects the
// second path next time.
bool ModelSkiinManager::InitMaterial(const std::string& reference, const std::vector<int>& indexes,
                                     const std::vector<Ref<MeshRenderer>>& renderers, bool inBool) {
    const Color* hairColor = SkinManager::ColorAt(_info.eqyuipedHairColor);
    if (inBool) {
        for (int slot : indexes) {
            // Cast to size_t, -1 would become a huge index.
            if (slot < 0) continue;
            for (auto& r : renderers) {
                if (!r) continue;
                auto m = r->SharedMaterialAt(static_cast<size_t>(slot));
                if (m && hairColor) m->SetColor("_MainColor", *hairColor);
            }
        }
        return true;
    }
    std::shared_ptr<Material> copy;
    if (!reference.empty()) {
        // SkinManager recolours library materials by name for the local player, so this model
        // needs a copy to keep its own hair colour.
        copy = std::make_shared<Material>(*MaterialLibrary::Get(world(), reference));
    } else {
        copy = std::make_shared<Material>();
    }
    for (int slot : indexes) {
        if (slot < 0) continue;
        for (auto& r : renderers) {
            if (!r) continue;
            r->SetSharedMaterialAt(static_cast<size_t>(slot), copy);
        }
    }
    // The renderers already share this copy, so colouring it once reaches every slot filled above.
    if (hairColor) copy->SetColor("_MainColor", *hairColor);
    return true;
}

void HairColorModel::Fields(FieldVisitor& v) {
    v("_hairs", _hairs);
    v("_index", _index);
    v("_time", _time);
}

void HairColorModel::OnEnable() {
    // SkinManager may not exist yet when this is enabled; the routine retries every _time seconds.
    if (!TrySubscribe()) StartRoutine(WaitForCatalogue());
}

void HairColorModel::OnDisable() {
    if (auto* catalogue = SkinManager::Instance.get()) catalogue->OnHairChanged.RemoveListeners(this);
}

bool HairColorModel::TrySubscribe() {
    auto* catalogue = SkinManager::Instance.get();
    if (!catalogue) return false;
    // The event reports only later changes, so the current style is applied by hand first.
    Select(catalogue->HairSelectedIndex());
    // Removing before adding keeps a single subscription if this runs again while one is in place.
    catalogue->OnHairChanged.RemoveListeners(this);
    catalogue->OnHairChanged.AddListener(this, [this](int index) { Select(index); });
    return true;
}

Routine HairColorModel::WaitForCatalogue() {
    while (!TrySubscribe()) co_await Wait::Seconds(_time);
}

void HairColorModel::Select(int index) {
    for (auto& go : _hairs)
        if (go) go->SetActive(index == _index);
}

}  // namespace brisko
