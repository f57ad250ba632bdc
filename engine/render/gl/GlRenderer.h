// Draws the render components of a world with OpenGL 3.3 core: every camera with a
// render texture first (read back to the CPU), then the main camera into the window.
// Needs a current GL context (the window's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/World.h"
#include "engine/render/ImageFile.h"

namespace brisko {

class Camera;
class Mesh;
class Texture2D;
class RenderTexture;
class Material;

struct RenderStats {
    int drawCalls = 0;
    int64_t triangles = 0;
};

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Compiles the shaders; false with error set when the GL driver refuses them.
    bool Init(std::string& error);
    /// Draws the world into the default framebuffer of this size.
    void RenderWorld(World& world, int width, int height);
    /// The default framebuffer's pixels, top row first.
    RgbaImage ReadFramebuffer(int width, int height) const;
    const RenderStats& stats() const { return _stats; }

private:
    struct GpuMesh;
    struct GpuTexture;
    struct GpuTarget;
    void DrawCamera(World& world, Camera& camera, int width, int height);
    GpuMesh* Upload(const std::shared_ptr<Mesh>& mesh);
    unsigned TextureFor(const std::shared_ptr<Texture2D>& tex);
    void DrawDynamic(const std::vector<float>& vertices, bool additive);
    void Collect();

    unsigned _program = 0;
    unsigned _dynVao = 0, _dynVbo = 0;
    unsigned _whiteTex = 0;
    std::unordered_map<const Mesh*, std::unique_ptr<GpuMesh>> _meshes;
    std::unordered_map<const Texture2D*, std::unique_ptr<GpuTexture>> _textures;
    std::unordered_map<const RenderTexture*, std::unique_ptr<GpuTarget>> _targets;
    std::unordered_map<std::string, int> _uniforms;
    int U(const char* name);
    RenderStats _stats;
    uint64_t _frame = 0;
};

}  // namespace brisko
