/*
 * Gives the on-screen controls shared helpers over the world's touchscreen, the platform's window
 * size and the overlay gate. Nothing is cached here, so each call reads the current state.
 */
#include "game/input/TouchCommon.h"

#include <limits>

#include "engine/input/InputSystem.h"
#include "engine/platform/Platform.h"
#include "game/core/OverlayGate.h"

namespace brisko::touch {

Touchscreen& Screen(World& world) { return InputSystem::Ensure(world).touchscreen(); }

const std::vector<Touch>& Touches(World& world) { return Screen(world).touches(); }

Vector2 WindowSize() {
    const PlatformInput& in = PlatformInput::Get();
    return {float(in.windowWidth), float(in.windowHeight)};
}

bool OverlayUp() {
    return OverlayGate::AnyUp({OverlayMember::SettingScreen, OverlayMember::AdsScreen, OverlayMember::AdPlaying});
}

// Changes colour alone, so faded images stay active. References that no longer resolve are
// skipped.
void Fade(const std::vector<Ref<Image>>& images) {
    const Color c = OverlayUp() ? Color{0, 0, 0, 0} : Color{1, 1, 1, 1};
    for (const Ref<Image>& image : images)
        if (Image* i = image.get()) i->color = c;
}

float MinDistance(World& world, Vector2 point, float whenNone) {
    const auto& touches = Touches(world);
    // Without this return, an empty list would yield the largest float; the caller's whenNone
    // comes back unchanged instead.
    if (touches.empty()) return whenNone;
    float best = std::numeric_limits<float>::max();
    for (const Touch& t : touches) best = std::min(best, (t.position - point).magnitude());
    return best;
}

void Show(const Ref<Image>& image, bool shown) {
    if (Image* i = image.get()) i->gameObject().SetActive(shown);
}

}  // namespace brisko::touch
