// How this process draws one networked player: the name over its head, its hair colour
// and its animator's state. For the state dump, where whole-program tests compare what
// different processes draw of the same player.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/Math.h"

namespace brisko {

class PlayerNetworkResolver;

struct PlayerDrawnState {
    /// The name drawn over the head ("" when none: the local player's own head, a hidden
    /// label); while a chat bubble is up, the name the label returns to.
    static std::string Label(PlayerNetworkResolver& player);
    /// The colour of the hair the model shows (the worn style's renderer, else the female
    /// set's ponytail); nothing when it shows no hair.
    static std::optional<Color> HairColor(PlayerNetworkResolver& player);
    /// {"state", "normalizedTime"} of the model's animator; null without one.
    static nlohmann::ordered_json Animator(PlayerNetworkResolver& player);
    /// The three above as members of the player's entry: "label", "hairColor", "animator".
    static void AddTo(PlayerNetworkResolver& player, nlohmann::ordered_json& entry);
};

}  // namespace brisko
