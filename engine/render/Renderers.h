// Render components: mesh filter and renderer, the directional light, scene render
// settings (sky, fog), line renderers and particle systems. Data only; the GL backend draws.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace brisko {

/// Holds the mesh of its object: a primitive named in the scene, or one set from code.
class MeshFilter : public Component {
public:
    MeshFilter() { SkipFrameHooks(); }
    /// The mesh, built from the primitive fields on first use.
    std::shared_ptr<Mesh> mesh();
    void SetMesh(std::shared_ptr<Mesh> m) { _mesh = std::move(m); }
    void Fields(FieldVisitor& v) override;

    /// "box", "sphere", "capsule", "cylinder", "plane" (empty: none).
    std::string primitive;
    Vector3 size{1, 1, 1};
    /// Where the primitive's centre sits in the object's space (a limb hangs below its joint).
    Vector3 center{};
    int segments = 16;
    /// Written into every vertex colour; the character shader reads it as regions
    /// (r T-shirt, g pants, b shoes); a > 0 puts the face texture on the front (+z) side.
    std::optional<Color> mask;

private:
    std::shared_ptr<Mesh> _mesh;
};

/// Values one renderer draws over its materials' own, leaving the materials shared (so
/// repeated meshes keep one material). Empty: the materials as they are.
class MaterialPropertyBlock {
public:
    void SetColor(std::string_view property, Color c) { _overrides.SetColor(property, c); }
    void SetFloat(std::string_view property, float v) { _overrides.SetFloat(property, v); }
    void SetVector(std::string_view property, Vector4 v) { _overrides.SetVector(property, v); }
    void Clear() { _overrides = Material(); }
    bool isEmpty() const {
        return _overrides.colors().empty() && _overrides.floats().empty() && _overrides.vectors().empty();
    }
    /// The material with this block's values over it (the material itself when empty).
    std::shared_ptr<Material> AppliedTo(const std::shared_ptr<Material>& material) const;

private:
    Material _overrides;
};

class MeshRenderer : public Component {
public:
    MeshRenderer() { SkipFrameHooks(); }
    /// The shared materials, one per slot.
    const std::vector<std::shared_ptr<Material>>& sharedMaterials();
    std::shared_ptr<Material> sharedMaterial() { return SharedMaterialAt(0); }
    std::shared_ptr<Material> SharedMaterialAt(size_t slot);
    void SetSharedMaterial(std::shared_ptr<Material> m) { SetSharedMaterialAt(0, std::move(m)); }
    /// Grows the slot list as needed.
    void SetSharedMaterialAt(size_t slot, std::shared_ptr<Material> m);
    /// This renderer's own material in slot 0: copied from the shared one on first use,
    /// so changing it changes no other renderer.
    std::shared_ptr<Material> material();
    /// Every slot made this renderer's own.
    const std::vector<std::shared_ptr<Material>>& materials();

    bool castShadows = true;
    void Fields(FieldVisitor& v) override;

    void SetPropertyBlock(const MaterialPropertyBlock& block) { _propertyBlock = block; }
    const MaterialPropertyBlock& propertyBlock() const { return _propertyBlock; }

private:
    void Resolve();
    MaterialPropertyBlock _propertyBlock;
    std::vector<std::string> _materialNames;
    std::vector<std::shared_ptr<Material>> _materials;
    std::vector<bool> _own;
    bool _resolved = false;
};

/// A directional light: it shines along its object's forward axis.
class Light : public Component {
public:
    Light() { SkipFrameHooks(); }
    Color color{1.0f, 0.96f, 0.9f, 1};
    float intensity = 1.0f;
    void Fields(FieldVisitor& v) override;
};

/// Scene-wide look: ambient light and distance fog towards the sky colour.
class RenderSettings : public Component {
public:
    Color ambientLight{0.45f, 0.48f, 0.55f, 1};
    bool fog = true;
    Color fogColor{0.62f, 0.78f, 0.92f, 1};
    float fogStartDistance = 40.0f;
    float fogEndDistance = 220.0f;
    /// The active one in the world, or null (the renderer then uses these defaults).
    static RenderSettings* Current(World& world);
    void Fields(FieldVisitor& v) override;
};

/// A strip of connected points drawn as a camera-facing ribbon.
class LineRenderer : public Component {
public:
    int positionCount() const { return static_cast<int>(_positions.size()); }
    /// Clamped to 0..kMaxPoints; new points start at the origin.
    void SetPositionCount(int n);
    /// Ignored outside 0..positionCount-1.
    void SetPosition(int index, Vector3 p);
    Vector3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vector3>& points);
    const std::vector<Vector3>& positions() const { return _positions; }
    /// The points in world space (transformed by the object when useWorldSpace is off).
    std::vector<Vector3> WorldPositions() const;

    static constexpr int kMaxPoints = 100000;
    bool useWorldSpace = true;
    bool loop = false;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::white();
    Color endColor = Color::white();
    void Fields(FieldVisitor& v) override;

private:
    std::vector<Vector3> _positions;
};

struct Particle {
    Vector3 position;
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 0.1f;
};

/// A small particle system: bursts and a steady rate, particles that live a while, fall
/// with gravity and fade from startColor to endColor over their life.
class ParticleSystem : public Component {
public:
    float startLifetime = 1.0f;
    float startSpeed = 2.0f;
    float startSize = 0.15f;
    Color startColor = Color::white();
    /// Colour at the end of a particle's life.
    Color endColor{1, 1, 1, 0};
    float rateOverTime = 0.0f;
    float gravityModifier = 0.0f;
    /// Spread of directions around the object's up axis, in degrees (180: every way).
    float spreadAngle = 25.0f;
    /// Live particles at most (never more than kParticleLimit).
    int maxParticles = 1000;
    static constexpr int kParticleLimit = 100000;
    bool playOnAwake = true;

    void Emit(int count);
    void Play() { _playing = true; }
    /// Stops emitting; live particles run out.
    void Stop() { _playing = false; }
    void Clear() { _particles.clear(); }
    bool isPlaying() const { return _playing; }
    int particleCount() const { return static_cast<int>(_particles.size()); }
    const std::vector<Particle>& particles() const { return _particles; }
    /// The colour of a particle now, by its age.
    Color ColorOf(const Particle& p) const;
    /// Moves the system on by dt seconds (Update does it with the frame time).
    void Simulate(float dt);
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override { _playing = playOnAwake; }
    void Update() override { Simulate(Time::deltaTime()); }

private:
    std::vector<Particle> _particles;
    bool _playing = false;
    float _emitCarry = 0;
};

/// Registers the render component types for scenes.
void RegisterRenderTypes();

}  // namespace brisko
