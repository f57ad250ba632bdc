/*
 * Turns the sizes of boxes, spheres, capsules and meshes into Bullet shapes and tests points
 * against them. The object's scale is worked into the dimensions themselves. For the first three,
 * BuildShape and ContainsLocal derive their dimensions in the same way and must be changed
 * together, or the point test will disagree with the solid shape. Accepted changes end in
 * MarkShapeDirty, which leaves the rebuilding for later.
 */
#include "engine/physics/Colliders.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"

namespace brisko {

namespace {
// Lower bound for a scaled size, so a flat box or a zero radius still makes a shape.
constexpr float kMinDimension = 1e-4f;

// Negative or non-finite sizes from scene data become usable ones.
float Dim(float v) { return std::isfinite(v) ? std::max(std::fabs(v), kMinDimension) : kMinDimension; }

float MaxOf(float a, float b) { return std::max(a, b); }
}  // namespace

// --- box ---------------------------------------------------------------------------

void BoxCollider::SetSize(Vector3 value) {
    if (!value.IsFinite()) {
        Log::Error("BoxCollider on {0}: size is not a number, kept", name());
        return;
    }
    _size = value;
    MarkShapeDirty();
}

void BoxCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("size", _size);
}

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(Vector3 s) {
    // The floor applies to the full size before halving: a size of 0 gives a half of 0.00005, and
    // -2 gives 1.
    Vector3 half{Dim(_size.x * s.x) * 0.5f, Dim(_size.y * s.y) * 0.5f, Dim(_size.z * s.z) * 0.5f};
    auto shape = std::make_unique<btBoxShape>(ToBt(half));
    // The margin lies inside a box; keep it smaller than thin boxes.
    float m = std::min({0.04f, half.x * 0.5f, half.y * 0.5f, half.z * 0.5f});
    // A plate 0.1 thick has a half of 0.05 and gets a margin of 0.025 instead of 0.04.
    shape->setMargin(m);
    return shape;
}

bool BoxCollider::ContainsLocal(Vector3 p, Vector3 s) const {
    Vector3 half{Dim(_size.x * s.x) * 0.5f, Dim(_size.y * s.y) * 0.5f, Dim(_size.z * s.z) * 0.5f};
    // Strict comparison: a point exactly on a face is outside.
    return std::fabs(p.x) < half.x && std::fabs(p.y) < half.y && std::fabs(p.z) < half.z;
}

// --- sphere ------------------------------------------------------------------------

void SphereCollider::SetRadius(float value) {
    _radius = value;
    MarkShapeDirty();
}

void SphereCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("radius", _radius);
}

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape(Vector3 s) {
    // A sphere cannot be stretched, so the largest scale wins: radius 0.5 at scale (1, 3, 2) gives
    // 1.5.
    return std::make_unique<btSphereShape>(Dim(_radius * MaxOf(s.x, MaxOf(s.y, s.z))));
}

bool SphereCollider::ContainsLocal(Vector3 p, Vector3 s) const {
    float r = Dim(_radius * MaxOf(s.x, MaxOf(s.y, s.z)));
    return p.sqrMagnitude() < r * r;
}

// --- capsule -----------------------------------------------------------------------

void CapsuleCollider::SetRadius(float value) {
    _radius = value;
    MarkShapeDirty();
}
void CapsuleCollider::SetHeight(float value) {
    _height = value;
    MarkShapeDirty();
}
void CapsuleCollider::SetDirection(int axis) {
    // The axis must stay within 0 to 2 because ContainsLocal uses it as an index into the point.
    if (axis < 0 || axis > 2) {
        Log::Error("CapsuleCollider on {0}: direction {1} is not 0, 1 or 2, kept", name(), axis);
        return;
    }
    _direction = axis;
    MarkShapeDirty();
}

void CapsuleCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("radius", _radius);
    v("height", _height);
    v("direction", _direction);
    // Reading bypasses SetDirection, so the range is enforced again here.
    if (_direction < 0 || _direction > 2) {
        Log::Error("CapsuleCollider on {0}: direction {1} is not 0, 1 or 2, using 1", name(), _direction);
        _direction = 1;
    }
}

namespace {
// Radius and half length of the straight part, scaled.
void CapsuleDims(float radius, float height, int axis, Vector3 s, float& r, float& halfCyl) {
    // The scale along the axis stretches the height; the larger of the other two widens the
    // radius.
    float along = axis == 0 ? s.x : (axis == 1 ? s.y : s.z);
    float across = axis == 0 ? MaxOf(s.y, s.z) : (axis == 1 ? MaxOf(s.x, s.z) : MaxOf(s.x, s.y));
    r = Dim(radius * across);
    // Radius 0.5 and height 2 on the y axis at scale (1, 2, 1) give a full height of 4 and a half
    // length of 1.5. If the caps alone are taller than the height, this is 0 and the capsule
    // becomes a sphere.
    halfCyl = std::max(0.0f, Dim(height * along) * 0.5f - r);
}
}  // namespace

std::unique_ptr<btCollisionShape> CapsuleCollider::BuildShape(Vector3 s) {
    float r, halfCyl;
    CapsuleDims(_radius, _height, _direction, s, r, halfCyl);
    switch (_direction) {
        // Bullet takes the whole straight part without the caps, hence twice the half length.
        case 0: return std::make_unique<btCapsuleShapeX>(r, halfCyl * 2);
        case 2: return std::make_unique<btCapsuleShapeZ>(r, halfCyl * 2);
        default: return std::make_unique<btCapsuleShape>(r, halfCyl * 2);
    }
}

bool CapsuleCollider::ContainsLocal(Vector3 p, Vector3 s) const {
    float r, halfCyl;
    CapsuleDims(_radius, _height, _direction, s, r, halfCyl);
    float a = p[_direction];
    // The nearest point on the capsule's inner segment; the distance from it decides, which covers
    // the straight part and the round caps alike.
    float c = std::clamp(a, -halfCyl, halfCyl);
    Vector3 q = p;
    if (_direction == 0) q.x -= c;
    else if (_direction == 1) q.y -= c;
    else q.z -= c;
    return q.sqrMagnitude() < r * r;
}

// --- mesh --------------------------------------------------------------------------

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
    _vertices = std::move(vertices);
    _triangles = std::move(triangles);
    Validate();
    MarkShapeDirty();
}

// One bad index, one non-finite vertex or an incomplete last triple rejects the whole mesh.
bool MeshCollider::Validate() {
    bool ok = _triangles.size() % 3 == 0;
    for (int i : _triangles)
        if (i < 0 || static_cast<size_t>(i) >= _vertices.size()) ok = false;
    for (auto& v : _vertices)
        if (!v.IsFinite()) ok = false;
    if (!ok) {
        Log::Error("MeshCollider on {0}: triangles must be index triples into {1} finite vertices; mesh left empty",
                   name(), _vertices.size());
        // Clearing the triangles is enough, as BuildShape then returns null; the vertices stay.
        _triangles.clear();
    }
    return ok;
}

void MeshCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("vertices", _vertices);
    v("triangles", _triangles);
}

void MeshCollider::Awake() {
    // Scene data arrive through Fields; check them once they are all in.
    Validate();
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(Vector3 s) {
    // Frees the triangles behind the previous shape, so that shape must not be used after this
    // call.
    _mesh.reset();
    if (_triangles.empty()) return nullptr;
    auto mesh = std::make_unique<btTriangleMesh>();
    auto at = [&](int i) { return ToBt(Vector3::Scale(_vertices[static_cast<size_t>(i)], s)); };
    // The last argument makes Bullet merge equal vertices, so neighbouring triangles share them.
    for (size_t i = 0; i + 2 < _triangles.size(); i += 3)
        mesh->addTriangle(at(_triangles[i]), at(_triangles[i + 1]), at(_triangles[i + 2]), true);
    auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    // The shape only points to the triangle mesh and does not own it, so the mesh is kept in the
    // member for as long as the shape is in use.
    _mesh = std::move(mesh);
    return shape;
}

}  // namespace brisko
