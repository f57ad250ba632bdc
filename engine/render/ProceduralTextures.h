// Textures drawn in code: the character faces and the sprites of widgets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/Texture.h"

namespace brisko {

class ProceduralTextures {
public:
    static constexpr int kFaceCount = 16;
    static constexpr int kFaceSize = 128;
    static constexpr int kSpriteSize = 64;
    /// Face i (0..15): eyes, brows and mouth on a transparent background, the front of the head.
    static std::shared_ptr<Texture2D> Face(int index);
    /// "heart", "coin", "star", "check", "cross", "lock", "arrow", "circle", "gear", "person";
    /// null for any other id.
    static std::shared_ptr<Texture2D> Sprite(const std::string& id);
    static const std::vector<std::string>& SpriteNames();
};

}  // namespace brisko
