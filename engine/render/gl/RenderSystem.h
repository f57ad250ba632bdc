// The frame loop's render pass for a window: the 3D view, then the widgets, then the swap.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/UiRenderer.h"

namespace brisko {

class RenderSystem : public WorldSystem {
public:
    /// size() gives the drawable size; present() shows the frame (swaps buffers).
    RenderSystem(std::function<std::pair<int, int>()> size, std::function<void()> present);
    /// False with error set when the shaders or fonts cannot load.
    bool Init(std::string& error);
    void Render(World& world) override;
    /// The last frame's pixels, top row first (read before it is presented).
    const RgbaImage& lastCapture() const { return _capture; }
    /// Keep a copy of each frame's pixels before presenting it (screenshots).
    void SetCapture(bool on) { _captureOn = on; }
    GlRenderer& renderer() { return *_gl; }
    /// Frees the GL objects while the context still exists; later frames draw nothing.
    void Shutdown();

private:
    std::function<std::pair<int, int>()> _size;
    std::function<void()> _present;
    std::unique_ptr<GlRenderer> _gl = std::make_unique<GlRenderer>();
    std::unique_ptr<UiRenderer> _ui = std::make_unique<UiRenderer>();
    RgbaImage _capture;
    bool _captureOn = false;
};

}  // namespace brisko
