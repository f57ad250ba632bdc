// Draws the widgets of engine/ui at their rectangles with Dear ImGui: images (solid, filled,
// sprites drawn in code), rich text in DejaVu Sans regular and bold (Latin and Cyrillic),
// default looks for sliders and input fields. Needs a current GL 3.3 context.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/World.h"

struct ImFont;

namespace brisko {

class UiRenderer {
public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    /// Loads the fonts and the ImGui GL backend; false with error set on failure.
    bool Init(std::string& error);
    void Render(World& world, int width, int height, float dt);
    /// Widgets drawn in the last frame.
    int widgetsDrawn() const { return _drawn; }

private:
    unsigned SpriteTexture(const std::string& id);
    ImFont* _regular = nullptr;
    ImFont* _bold = nullptr;
    std::unordered_map<std::string, unsigned> _sprites;
    bool _ready = false;
    int _drawn = 0;
};

}  // namespace brisko
