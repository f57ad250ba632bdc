/*
 * Reads one player's look from its live scene objects. AddTo calls the three readers and puts
 * their results into one JSON entry. Missing hair or a missing animator becomes null rather than a
 * left-out key, so processes can be compared key by key.
 */
#include "game/network/PlayerDrawnState.h"

#include "engine/anim/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/Renderers.h"
#include "engine/ui/Widgets.h"
#include "game/network/ChatOnHead.h"
#include "game/network/PlayerNetworkResolver.h"

namespace brisko {

namespace {
// The first renderer of a shown part at or under t.
MeshRenderer* ShownRenderer(Transform* t) {
    if (!t || !t->gameObject().activeInHierarchy()) return nullptr;
    // A disabled renderer does not end the search: the children below it are still tried, depth
    // first and in child order.
    if (auto* r = t->gameObject().GetComponent<MeshRenderer>(); r && r->enabled()) return r;
    for (size_t i = 0; i < t->childCount(); ++i)
        if (MeshRenderer* r = ShownRenderer(t->GetChild(i))) return r;
    return nullptr;
}
}  // namespace

std::string PlayerDrawnState::Label(PlayerNetworkResolver& player) {
    ChatOnHead* head = player.nameLabel();
    if (!head || !head->gameObject().activeInHierarchy()) return "";
    // While a bubble is up the name comes from the label's own fields, and is empty when showName
    // is off.
    if (head->Bubble()) return head->showName ? head->userName : "";
    return head->LabelText();
}

std::optional<Color> PlayerDrawnState::HairColor(PlayerNetworkResolver& player) {
    MeshRenderer* r = nullptr;
    if (Transform* hair = player.transform().Find("Model/Model/Head/Hair"))
        for (size_t i = 0; i < hair->childCount() && !r; ++i) r = ShownRenderer(hair->GetChild(i));
    // The ponytail counts only when no style under Hair has a shown renderer.
    if (!r) r = ShownRenderer(player.transform().Find("Model/Model/Head/Female/Ponytail"));
    if (!r || !r->sharedMaterial()) return std::nullopt;
    return r->sharedMaterial()->GetColor("_MainColor");
}

nlohmann::ordered_json PlayerDrawnState::Animator(PlayerNetworkResolver& player) {
    // The type is qualified because plain Animator means this function here.
    auto* animator = player.gameObject().GetComponentInChildren<brisko::Animator>(true);
    if (!animator) return nullptr;
    return {{"state", animator->currentStateName()}, {"normalizedTime", animator->normalizedTime()}};
}

void PlayerDrawnState::AddTo(PlayerNetworkResolver& player, nlohmann::ordered_json& entry) {
    entry["label"] = Label(player);
    if (auto c = HairColor(player)) entry["hairColor"] = {c->r, c->g, c->b};
    else entry["hairColor"] = nullptr;
    entry["animator"] = Animator(player);
}

}  // namespace brisko
