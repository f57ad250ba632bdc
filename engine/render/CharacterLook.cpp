/*
 * Applies a character's chosen set, hair style, face and colours to its model by searching the
 * object tree by name. Apply first switches parts on and off, then recolours private copies of the
 * body and hair materials, which it keeps and reuses on later calls.
 */
#include "engine/render/CharacterLook.h"

#include <algorithm>

namespace brisko {

namespace {
// Visits a node before its children, so the first match in a search is the outermost one on its
// branch.
void Walk(Transform& t, const std::function<void(Transform&)>& fn) {
    fn(t);
    for (size_t i = 0; i < t.childCount(); ++i) Walk(*t.GetChild(i), fn);
}
}  // namespace

const char* BlockCharacterLook::SetName(int s) {
    static const char* names[kSetCount] = {"Male", "Female", "Pomni"};
    return names[std::clamp(s, 0, kSetCount - 1)];
}

std::vector<MeshRenderer*> BlockCharacterLook::BodyRenderers(int s) const {
    std::vector<MeshRenderer*> out;
    Walk(transform(), [&](Transform& t) {
        if (t.gameObject().name != SetName(s)) return;
        for (auto* r : t.gameObject().GetComponentsInChildren<MeshRenderer>(true))
            if (auto m = r->sharedMaterial(); m && m->shader == "Character") out.push_back(r);
    });
    return out;
}

void BlockCharacterLook::Apply() {
    set = std::clamp(set, 0, kSetCount - 1);
    hairStyle = std::clamp(hairStyle, 0, kHairStyles - 1);
    Walk(transform(), [&](Transform& t) {
        auto& go = t.gameObject();
        for (int s = 0; s < kSetCount; ++s)
            if (go.name == SetName(s)) go.SetActive(s == set);
        // Accepts exactly one character after "Style": "Style3" gives 3, while "Style10" is too
        // long to match.
        if (go.name.size() == 6 && go.name.rfind("Style", 0) == 0 && t.parent() &&
            t.parent()->gameObject().name == "Hair")
            go.SetActive(go.name[5] - '0' == hairStyle);
    });
    auto male = BodyRenderers(0), female = BodyRenderers(1);
    // Copied once from the first male body renderer, so colouring it leaves the original material
    // alone. The copy keeps its "Character" shader, which lets BodyRenderers find these parts
    // again next time.
    if (!_body && !male.empty() && male.front()->sharedMaterial())
        _body = std::make_shared<Material>(*male.front()->sharedMaterial());
    if (_body) {
        _body->SetColor("_BodyColor", bodyColor);
        _body->SetColor("_TshirtColor", tshirtColor);
        _body->SetColor("_PentsColor", pantsColor);
        _body->SetColor("_ShoesColor", shoesColor);
        // Only the lookup is clamped, not the field: face = 20 loads "face:15".
        _body->SetTexture("_FaceMask", MaterialLibrary::Texture("face:" + std::to_string(std::clamp(face, 0, 15))));
        for (auto* list : {&male, &female})
            for (auto* r : *list)
                r->SetSharedMaterial(_body);
    }
    Transform* hair = nullptr;
    Walk(transform(), [&](Transform& t) {
        if (!hair && t.gameObject().name == "Hair") hair = &t;
    });
    {
        if (hair) {
            for (auto* r : hair->gameObject().GetComponentsInChildren<MeshRenderer>(true)) {
                if (!_hair && r->sharedMaterial()) _hair = std::make_shared<Material>(*r->sharedMaterial());
                // Hair parts whose material has no _MainColor keep it.
                if (_hair && r->sharedMaterial() && r->sharedMaterial()->HasProperty("_MainColor")) r->SetSharedMaterial(_hair);
            }
            if (_hair) _hair->SetColor("_MainColor", hairColor);
        }
    }
}

void BlockCharacterLook::Fields(FieldVisitor& v) {
    v("set", set);
    v("hairStyle", hairStyle);
    v("face", face);
    v("bodyColor", bodyColor);
    v("tshirtColor", tshirtColor);
    v("pantsColor", pantsColor);
    v("shoesColor", shoesColor);
    v("hairColor", hairColor);
    v("applyOnAwake", applyOnAwake);
}

}  // namespace brisko
