/*
 * Draws one frame in a fixed order: the scene, the widgets over it, then the optional capture and
 * last the swap, because the back buffer's contents are undefined once it has been presented.
 */
#include "engine/render/gl/RenderSystem.h"

namespace brisko {

RenderSystem::RenderSystem(std::function<std::pair<int, int>()> size, std::function<void()> present)
    : _size(std::move(size)), _present(std::move(present)) {}

bool RenderSystem::Init(std::string& error) { return _gl->Init(error) && _ui->Init(error); }

void RenderSystem::Shutdown() {
    _ui.reset();
    _gl.reset();
}

void RenderSystem::Render(World& world) {
    auto [w, h] = _size();
    if (w <= 0 || h <= 0 || !_gl || !_ui) return;  // minimised, or shut down
    _gl->RenderWorld(world, w, h);
    _ui->Render(world, w, h, world.time().unscaledDeltaTime);
    if (_captureOn) _capture = _gl->ReadFramebuffer(w, h);
    if (_present) _present();
}

}  // namespace brisko
