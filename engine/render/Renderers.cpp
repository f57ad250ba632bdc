/*
 * Builds what the render components hand to a drawing backend: meshes from primitive names,
 * materials per slot, line points in world space and simulated particles. Meshes and named
 * materials are made lazily: Fields stores only plain values and names, and the first call that
 * needs the real object creates and caches it. Materials start out shared between renderers and
 * are copied when a caller asks for its own or when a property block has overrides. Particles
 * advance once per Simulate call, which ages and removes old ones before it emits new ones.
 */
#include "engine/render/Renderers.h"

#include <cmath>

#include "engine/render/Camera.h"
#include "engine/render/CharacterLook.h"

namespace brisko {

// --- MeshFilter ------------------------------------------------------------------------

std::shared_ptr<Mesh> MeshFilter::mesh() {
    // A mesh already built or set from code wins over the primitive, so changing size, center,
    // segments or mask after that has no effect on it.
    if (_mesh || primitive.empty()) return _mesh;
    int seg = std::clamp(segments, 3, 128);
    if (primitive == "box") {
        _mesh = Mesh::Box(size);
    } else if (primitive == "sphere") {
        // The second count follows the first: the default 16 segments give 10, and the minimum of
        // 3 would give 2, which is raised to 4.
        _mesh = Mesh::Sphere(size.x * 0.5f, seg, std::max(seg * 2 / 3, 4));
    } else if (primitive == "capsule") {
        _mesh = Mesh::Capsule(size.x * 0.5f, size.y, seg, std::max(seg / 3, 3));
    } else if (primitive == "cylinder") {
        _mesh = Mesh::Cylinder(size.x * 0.5f, size.y, seg);
    } else if (primitive == "plane") {
        _mesh = Mesh::PlaneGrid({size.x, size.z}, seg);
    } else {
        Log::Error("MeshFilter on {0}: unknown primitive {1}", name(), primitive);
        // With the name cleared, the next call returns at the top, so the error is logged once
        // rather than on every request.
        primitive.clear();
        return nullptr;
    }
    // The offset is baked into the vertices. Because the mesh is cached, this runs once per build
    // and cannot add up.
    if (!(center == Vector3::zero())) {
        for (auto& vtx : _mesh->vertices) vtx += center;
        _mesh->MarkChanged();
    }
    if (mask) {
        _mesh->colors.assign(_mesh->vertices.size(), *mask);
        // Alpha survives only where the normal points within about 26 degrees of +z (cosine 0.9).
        // The sides and back of the shape get zero, which keeps the face off them.
        if (mask->a > 0)
            for (size_t i = 0; i < _mesh->vertices.size(); ++i)
                if (_mesh->normals[i].z < 0.9f) _mesh->colors[i].a = 0;
    }
    return _mesh;
}

void MeshFilter::Fields(FieldVisitor& v) {
    v("_primitive", primitive);
    v("_size", size);
    v("_center", center);
    v("_segments", segments);
    if (v.mode() == FieldVisitor::Mode::Read) {
        // The optional is visited through a plain colour. If there was no mask and the visitor
        // leaves the colour as it was, mask stays empty instead of becoming a real mask of zeros.
        Color c{0, 0, 0, 0};
        bool had = mask.has_value();
        if (had) c = *mask;
        Color before = c;
        v("_mask", c);
        if (had || !(c == before)) mask = c;
    } else if (mask) {
        v("_mask", *mask);
    }
}

// --- MeshRenderer -----------------------------------------------------------------------

std::shared_ptr<Material> MaterialPropertyBlock::AppliedTo(const std::shared_ptr<Material>& material) const {
    // With no overrides the same pointer comes back and nothing is allocated. Otherwise each call
    // makes a new copy, so the shared material is never written to.
    if (isEmpty()) return material;
    auto drawn = std::make_shared<Material>(material ? *material : Material("Lit"));
    for (const auto& [name, c] : _overrides.colors()) drawn->SetColor(name, c);
    for (const auto& [name, f] : _overrides.floats()) drawn->SetFloat(name, f);
    for (const auto& [name, v] : _overrides.vectors()) drawn->SetVector(name, v);
    return drawn;
}

// Turns the names read from a scene into materials, once per read. Slots that already hold a
// material keep it; only empty or missing ones are looked up by name.
void MeshRenderer::Resolve() {
    if (_resolved) return;
    _resolved = true;
    for (size_t i = 0; i < _materialNames.size(); ++i)
        if (i >= _materials.size() || !_materials[i])
            SetSharedMaterialAt(i, MaterialLibrary::Get(world(), _materialNames[i]));
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::sharedMaterials() {
    Resolve();
    return _materials;
}

std::shared_ptr<Material> MeshRenderer::SharedMaterialAt(size_t slot) {
    Resolve();
    return slot < _materials.size() ? _materials[slot] : nullptr;
}

void MeshRenderer::SetSharedMaterialAt(size_t slot, std::shared_ptr<Material> m) {
    // Slots 0 to 64 are accepted and higher ones ignored, which bounds the growth below.
    if (slot > 64) return;
    // Both lists must keep the same length, since material() and materials() index them together.
    // Setting slot 2 on an empty renderer leaves slots 0 and 1 null.
    if (slot >= _materials.size()) {
        _materials.resize(slot + 1);
        _own.resize(slot + 1, false);
    }
    _materials[slot] = std::move(m);
    // The incoming material counts as shared, so the next material() call copies it again before
    // handing it out.
    _own[slot] = false;
}

std::shared_ptr<Material> MeshRenderer::material() {
    Resolve();
    if (_materials.empty()) SetSharedMaterialAt(0, std::make_shared<Material>("Lit"));
    // The copy is made once, and later calls return the same object, so edits made through it
    // last. A null slot gets a fresh "Lit" material.
    if (!_own[0]) {
        _materials[0] = std::make_shared<Material>(_materials[0] ? *_materials[0] : Material("Lit"));
        _own[0] = true;
    }
    return _materials[0];
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::materials() {
    Resolve();
    // Unlike material(), this adds no default slot: an empty list stays empty.
    for (size_t i = 0; i < _materials.size(); ++i)
        if (!_own[i]) {
            _materials[i] = std::make_shared<Material>(_materials[i] ? *_materials[i] : Material("Lit"));
            _own[i] = true;
        }
    return _materials;
}

void MeshRenderer::Fields(FieldVisitor& v) {
    // Materials set from code have no stored names, so they are gathered here at the first write.
    // A null slot writes an empty name to keep later slots in position.
    if (v.mode() == FieldVisitor::Mode::Write && _materialNames.empty())
        for (auto& m : _materials) _materialNames.push_back(m ? m->name : "");
    v("_materials", _materialNames);
    // Names just read are looked up on the next access, not during loading.
    if (v.mode() == FieldVisitor::Mode::Read) _resolved = false;
    v("castShadows", castShadows);
}

// --- Light, RenderSettings --------------------------------------------------------------

void Light::Fields(FieldVisitor& v) {
    v("color", color);
    v("intensity", intensity);
}

RenderSettings* RenderSettings::Current(World& world) { return world.FindObjectOfType<RenderSettings>(); }

void RenderSettings::Fields(FieldVisitor& v) {
    v("ambientLight", ambientLight);
    v("fog", fog);
    v("fogColor", fogColor);
    v("fogStartDistance", fogStartDistance);
    v("fogEndDistance", fogEndDistance);
}

// --- LineRenderer -----------------------------------------------------------------------

void LineRenderer::SetPositionCount(int n) { _positions.resize(size_t(std::clamp(n, 0, kMaxPoints))); }

void LineRenderer::SetPosition(int index, Vector3 p) {
    if (index >= 0 && index < positionCount()) _positions[size_t(index)] = p;
}

// An index out of range gives the zero vector, which looks the same as a real point at the origin.
Vector3 LineRenderer::GetPosition(int index) const {
    return index >= 0 && index < positionCount() ? _positions[size_t(index)] : Vector3::zero();
}

void LineRenderer::SetPositions(const std::vector<Vector3>& points) {
    // Replaces all points and keeps the first kMaxPoints of a longer list.
    _positions.assign(points.begin(), points.begin() + std::min<size_t>(points.size(), kMaxPoints));
}

std::vector<Vector3> LineRenderer::WorldPositions() const {
    if (useWorldSpace) return _positions;
    std::vector<Vector3> out;
    out.reserve(_positions.size());
    auto m = transform().localToWorldMatrix();
    for (auto& p : _positions) out.push_back(m.MultiplyPoint(p));
    return out;
}

void LineRenderer::Fields(FieldVisitor& v) {
    v("_positions", _positions);
    // Loaded data bypasses the setters, so the limit is applied again here.
    if (_positions.size() > size_t(kMaxPoints)) _positions.resize(kMaxPoints);
    v("useWorldSpace", useWorldSpace);
    v("loop", loop);
    v("startWidth", startWidth);
    v("endWidth", endWidth);
    v("startColor", startColor);
    v("endColor", endColor);
}

// --- ParticleSystem ---------------------------------------------------------------------

void ParticleSystem::Emit(int count) {
    auto& rnd = world().random();
    Vector3 origin = transform().position();
    Quaternion rot = transform().rotation();
    float spread = std::clamp(spreadAngle, 0.0f, 180.0f) * kDeg2Rad;
    // At the cap new particles are dropped; live ones are not replaced to make room.
    const int cap = std::clamp(maxParticles, 0, kParticleLimit);
    for (int i = 0; i < count && int(_particles.size()) < cap; ++i) {
        // Uniform direction within a cone about up.
        float cosMax = std::cos(spread);
        // Picking the cosine evenly, not the angle, spreads directions evenly over the cone's cap
        // instead of crowding them round the axis. At 180 degrees cosMax is -1, so c covers 1 to
        // -1, the whole sphere.
        float c = 1 - rnd.value() * (1 - cosMax);
        // Rounding could push c * c slightly past 1, and the root of a negative number would be
        // NaN.
        float s = std::sqrt(std::max(0.0f, 1 - c * c));
        float phi = rnd.value() * 2 * kPi;
        Vector3 dir = rot * Vector3{s * std::cos(phi), c, s * std::sin(phi)};
        Particle p;
        p.position = origin;
        p.velocity = dir * startSpeed;
        // A lifetime that is not a positive number would keep particles forever.
        p.lifetime = std::isfinite(startLifetime) && startLifetime > 1e-3f ? startLifetime : 1e-3f;
        p.size = std::isfinite(startSize) ? startSize : 0.0f;
        _particles.push_back(p);
    }
}

Color ParticleSystem::ColorOf(const Particle& p) const {
    return Color::Lerp(startColor, endColor, p.lifetime > 0 ? p.age / p.lifetime : 1);
}

void ParticleSystem::Simulate(float dt) {
    // Written as a negation so that a NaN step is refused along with zero and negative ones.
    if (!(dt > 0)) return;
    Vector3 g = Vector3{0, -9.81f, 0} * gravityModifier;
    for (auto& p : _particles) {
        p.age += dt;
        // Velocity changes before position, so gravity acts within the same step: from rest with
        // gravityModifier 1 and dt 0.1, a particle reaches -0.981 and moves -0.0981.
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    // Expired particles go before emission, which frees their places under the cap. New ones keep
    // age 0 until the next step.
    std::erase_if(_particles, [](const Particle& p) { return p.age >= p.lifetime; });
    if (_playing && rateOverTime > 0 && std::isfinite(rateOverTime)) {
        // No more than the system can hold in one frame, whatever the rate.
        _emitCarry = std::min(_emitCarry + rateOverTime * dt, float(kParticleLimit));
        // Whole particles are emitted and the fraction waits: at a rate of 20 and dt 0.016 each
        // step adds 0.32, so the fourth reaches 1.28, emits one and keeps 0.28.
        int n = int(_emitCarry);
        _emitCarry -= float(n);
        Emit(n);
    }
}

// Only settings are visited; live particles, the playing state and the emission carry are not.
void ParticleSystem::Fields(FieldVisitor& v) {
    v("startLifetime", startLifetime);
    v("startSpeed", startSpeed);
    v("startSize", startSize);
    v("startColor", startColor);
    v("endColor", endColor);
    v("rateOverTime", rateOverTime);
    v("gravityModifier", gravityModifier);
    v("spreadAngle", spreadAngle);
    v("maxParticles", maxParticles);
    v("playOnAwake", playOnAwake);
}

void RegisterRenderTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<Camera>("Camera");
    r.Register<MeshFilter>("MeshFilter");
    r.Register<MeshRenderer>("MeshRenderer");
    r.Register<Light>("Light");
    r.Register<RenderSettings>("RenderSettings");
    r.Register<LineRenderer>("LineRenderer");
    r.Register<BlockCharacterLook>("BlockCharacterLook").Method("Apply", &BlockCharacterLook::Apply);
    r.Register<ParticleSystem>("ParticleSystem").Method("Emit", &ParticleSystem::Emit)
        .Method("Play", &ParticleSystem::Play).Method("Stop", &ParticleSystem::Stop);
}

}  // namespace brisko
