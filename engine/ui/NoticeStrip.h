// A strip across the top of the window with one plain line (never mark-up: the text may come
// from outside), made in the world's current scene when first shown and again after a scene
// load took it; the save problem and the lost link show through it.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

struct NoticeStripStyle {
    std::string name;
    int sortingOrder = 60;
    float top = 0;      // pixels below the window's top edge
    float height = 60;
    Color color;
    int fontSize = 30;
};

class NoticeStrip {
public:
    explicit NoticeStrip(NoticeStripStyle style) : _style(std::move(style)) {}
    void Show(World& world, const std::string& line);
    void Hide(World& world);
    /// What is shown now (empty: nothing).
    const std::string& shown() const { return _shown; }

private:
    NoticeStripStyle _style;
    Ref<GameObject> _notice;
    std::string _shown;
};

}  // namespace brisko
