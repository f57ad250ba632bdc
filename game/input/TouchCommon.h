// What the on-screen controls share: the touches of this frame, the window size, and the
// fade that hides them behind the settings and advertisement overlays.
#pragma once

#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Devices.h"
#include "engine/ui/Widgets.h"

namespace brisko::touch {

/// Fingers as of this frame's input pass (one just lifted is still listed once).
const std::vector<Touch>& Touches(World& world);
/// The touchscreen whose finger tracking the controls follow.
Touchscreen& Screen(World& world);
/// The window's size in pixels.
Vector2 WindowSize();
/// The settings screen or the advertisement countdown is shown, or an advertisement plays.
bool OverlayUp();
/// Transparent while an overlay is up, opaque white otherwise; the controls keep working.
void Fade(const std::vector<Ref<Image>>& images);
/// The smallest distance from any touch to point; twice maxDistance when there is none.
float MinDistance(World& world, Vector2 point, float whenNone);
/// Shows or hides an image's object.
void Show(const Ref<Image>& image, bool shown);

}  // namespace brisko::touch
