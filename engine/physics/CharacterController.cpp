/*
 * Moves an upright capsule through the Bullet world by sweeps instead of forces. Move brings the
 * physics world up to date, pushes the capsule out of overlaps, sweeps it up, sideways and down,
 * then writes the result to the transform. In between, positions are those of the capsule's
 * centre, so _center is added at the start and taken off at the end. Slide and Move gather
 * contacts in _hits, and listeners hear of them only after the new state is stored. Whether the
 * last Move ended on ground decides if the next one may climb a step.
 */
#include "engine/physics/CharacterController.h"

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsInternal.h"

namespace brisko {

namespace {
constexpr int kMaxSlideIterations = 4;
constexpr int kMaxDepenetrationIterations = 4;

// Shared by the sweep and the overlap test, so both agree on what is solid. A Bullet object with
// no collider behind it is skipped too.
bool Skips(const btCollisionObject* self, const GameObject* selfObject, const btCollisionObject* other) {
    if (other == self) return true;
    Collider* c = Collider::Of(other);
    // Triggers never block the mover; nor do other colliders of its own object.
    return !c || c->isTrigger() || &c->gameObject() == selfObject;
}

struct MoverSweep : btCollisionWorld::ClosestConvexResultCallback {
    const btCollisionObject* self;
    const GameObject* selfObject;
    btVector3 dir;
    MoverSweep(const btVector3& from, const btVector3& to, const btCollisionObject* s, const GameObject* go,
               const btVector3& d)
        : ClosestConvexResultCallback(from, to), self(s), selfObject(go), dir(d) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return !Skips(self, selfObject, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // Bullet may report the normal in the other object's space; it has to be in world space
        // before it is compared with dir.
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces we move away from or along do not stop us (touching them is not a hit).
        if (n.dot(dir) >= -1e-4f) return 1;
        // Only hits that pass the test reach the base class, which keeps the closest. An ignored
        // surface leaves the closest fraction as it was, so a floor under a sideways move (dot 0)
        // cannot hide the wall behind it.
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

struct Penetration : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    const GameObject* selfObject;
    btVector3 push{0, 0, 0};
    btScalar deepest = 0;
    Penetration(const btCollisionObject* s, const GameObject* go) : self(s), selfObject(go) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return !Skips(self, selfObject, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        btScalar d = cp.getDistance();
        if (d < deepest) {
            deepest = d;
            // The normal points from the second object to the first; we want it towards us.
            push = (w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB) * -d;
        }
        return 0;
    }
};
}  // namespace

// The first blocking surface of a cast. The distance is how far the centre travels until contact,
// with the skin not yet taken off.
struct CharacterController::Sweep {
    bool hit = false;
    float distance = 0;
    Vector3 normal;
    Vector3 point;
    Collider* collider = nullptr;
};

// --- settings ----------------------------------------------------------------------

namespace {
bool Usable(float v, const char* what, const std::string& owner) {
    if (std::isfinite(v) && v >= 0) return true;
    Log::Error("CharacterController on {0}: {1} must be a number of 0 or more, got {2}; kept", owner, what, v);
    return false;
}
}  // namespace

void CharacterController::SetHeight(float value) {
    if (!Usable(value, "height", name())) return;
    _height = value;
    MarkShapeDirty();
}
void CharacterController::SetRadius(float value) {
    // Zero passes Usable but is dropped here without a log line, so the radius stays above 0.
    if (!Usable(value, "radius", name()) || value == 0) return;
    _radius = value;
    MarkShapeDirty();
}
void CharacterController::SetSkinWidth(float value) {
    // No rebuild is needed: the skin and the step height act only in Move, while the Bullet shape
    // depends on radius and height.
    if (Usable(value, "skinWidth", name())) _skinWidth = value;
}
void CharacterController::SetStepOffset(float value) {
    if (Usable(value, "stepOffset", name())) _stepOffset = value;
}
void CharacterController::SetSlopeLimit(float value) {
    // From 90 degrees up, every surface that faces upwards at all counts as ground, because Slide
    // also asks for n.y > 0.
    if (Usable(value, "slopeLimit", name())) _slopeLimit = std::min(value, 180.0f);
}

void CharacterController::Fields(FieldVisitor& v) {
    v("height", _height);
    v("radius", _radius);
    v("center", _center);
    v("skinWidth", _skinWidth);
    v("stepOffset", _stepOffset);
    v("slopeLimit", _slopeLimit);
    v("minMoveDistance", _minMoveDistance);
    // Reading writes straight into the members, past the setters, so bad values are replaced here
    // before a shape is built from them.
    if (v.mode() == FieldVisitor::Mode::Read) {
        auto clean = [](float& f, float fallback) {
            if (!std::isfinite(f) || f < 0) {
                Log::Error("CharacterController: a size must be a number of 0 or more, got {0}; using {1}", f, fallback);
                f = fallback;
            }
        };
        clean(_height, 2.0f);
        clean(_radius, 0.5f);
        clean(_skinWidth, 0.08f);
        clean(_stepOffset, 0.3f);
        clean(_slopeLimit, 45.0f);
        clean(_minMoveDistance, 0.0f);
        if (_radius == 0) _radius = 0.5f;
        if (!_center.IsFinite()) _center = Vector3::zero();
        MarkShapeDirty();
    }
}

// --- shape -------------------------------------------------------------------------

std::unique_ptr<btCollisionShape> CharacterController::BuildShape(Vector3) {
    // Bullet wants the length of the straight part without the caps: height 2 and radius 0.5 give
    // 1. A height below twice the radius gives 0, which is a sphere.
    return std::make_unique<btCapsuleShape>(_radius, std::max(0.0f, _height - 2 * _radius));
}

bool CharacterController::ContainsLocal(Vector3 p, Vector3) const {
    float half = std::max(0.0f, _height * 0.5f - _radius);
    // Takes off the nearest point of the capsule's inner segment, leaving the offset to compare
    // with the radius. With height 2 and radius 0.5, half is 0.5; a point 0.9 up is 0.4 from the
    // segment and so inside.
    Vector3 q{p.x, p.y - std::clamp(p.y, -half, half), p.z};
    return q.sqrMagnitude() < _radius * _radius;
}

void CharacterController::WorldPose(Vector3& origin, Quaternion& rotation) const {
    origin = transform().position() + _center;
    rotation = Quaternion::identity();
}

// --- moving ------------------------------------------------------------------------

float CharacterController::SkinOrMinimum() const { return std::max(_skinWidth, 1e-3f); }

void CharacterController::PlaceObject(Vector3 pos) {
    // The contact test starts from the object's own transform, so it must be set before each test;
    // the refreshed bounds let other queries find the capsule at its new place.
    _object->setWorldTransform(ToBt(pos, Quaternion::identity()));
    _object->setInterpolationWorldTransform(_object->getWorldTransform());
    _physics->impl().world.updateSingleAabb(_object.get());
}

// Sweeps the capsule's shape from a given centre, wherever the Bullet object itself stands. The
// direction must have length 1, or the returned distance is wrong.
CharacterController::Sweep CharacterController::Cast(Vector3 from, Vector3 dir, float length) {
    Sweep out;
    // Written this way round so that a NaN length is turned away as well.
    if (!(length > 0)) return out;
    btVector3 a = ToBt(from), b = ToBt(from + dir * length);
    MoverSweep cb(a, b, _object.get(), &gameObject(), ToBt(dir));
    btTransform ta(btQuaternion::getIdentity(), a), tb(btQuaternion::getIdentity(), b);
    _physics->impl().world.convexSweepTest(static_cast<btConvexShape*>(_shape.get()), ta, tb, cb, 0);
    if (!cb.hasHit()) return out;
    out.hit = true;
    out.distance = cb.m_closestHitFraction * length;
    out.normal = FromBt(cb.m_hitNormalWorld).normalized();
    out.point = FromBt(cb.m_hitPointWorld);
    out.collider = Collider::Of(cb.m_hitCollisionObject);
    return out;
}

// Pushes the capsule out of its deepest overlap, then tests again, since leaving one collider can
// press it into another. After the last round it may still overlap something. The returned
// position is not yet given to the Bullet object; Move does that at the end.
Vector3 CharacterController::Depenetrate(Vector3 pos) {
    for (int i = 0; i < kMaxDepenetrationIterations; ++i) {
        PlaceObject(pos);
        Penetration pen(_object.get(), &gameObject());
        _physics->impl().world.contactTest(_object.get(), pen);
        if (pen.deepest > -1e-4f) break;
        Vector3 push = FromBt(pen.push);
        // The small extra keeps the capsule from resting exactly on the surface: a depth of 0.05
        // moves it by 0.051.
        pos += push + push.normalized() * 1e-3f;
    }
    return pos;
}

// Advances pos along motion, and at each surface bends what is left of the motion along it.
// Whatever remains after the last iteration is dropped.
void CharacterController::Slide(Vector3& pos, Vector3 motion, bool downward, CollisionFlags& flags) {
    const float skin = SkinOrMinimum();
    // The least upward part of a walkable normal: a limit of 45 degrees gives about 0.707. The
    // small allowance keeps a slope of exactly the limit walkable despite rounding.
    const float minGroundY = std::cos(_slopeLimit * kDeg2Rad) - 1e-4f;
    const Vector3 wanted = motion.normalized();
    Vector3 remaining = motion;
    for (int i = 0; i < kMaxSlideIterations && remaining.sqrMagnitude() > 1e-12f; ++i) {
        float len = remaining.magnitude();
        Vector3 dir = remaining / len;
        // Looks further ahead by the skin, so a surface just past the end of the motion still
        // keeps its gap.
        Sweep s = Cast(pos, dir, len + skin);
        if (!s.hit) {
            pos += remaining;
            break;
        }
        // Stops one skin short of the surface. With skin 0.08, a hit at 0.15 allows 0.07; a hit at
        // 0.05 allows 0, not a step back.
        float travel = std::clamp(s.distance - skin, 0.0f, len);
        pos += dir * travel;
        _hits.push_back({this, s.collider, s.collider ? &s.collider->gameObject() : nullptr, s.point, s.normal, dir, len});
        Vector3 n = s.normal;
        Vector3 rest = dir * (len - travel);
        if (n.y >= minGroundY && n.y > 0) {
            flags |= CollisionFlags::Below;
            if (downward) break;  // standing: walkable ground holds the capsule
            // On a 45 degree ramp, a rest of (1, 0, 0) becomes (0.5, 0.5, 0).
            rest = Vector3::ProjectOnPlane(rest, n);  // up the ramp
        } else if (n.y < -0.3f) {
            // Only normals pointing clearly down count as a ceiling; slight overhangs are treated
            // as walls below.
            flags |= CollisionFlags::Above;
            rest = Vector3::ProjectOnPlane(rest, n);
        } else {
            flags |= CollisionFlags::Sides;
            if (downward) {
                rest = Vector3::ProjectOnPlane(rest, n);  // too steep: slide down it
            } else {
                // Walls stop sideways motion only; they never lift the capsule.
                Vector3 h = Vector3{n.x, 0, n.z}.normalized();
                // A steep normal of (0.8, 0.6, 0) is flattened to (1, 0, 0), so walking straight
                // at it leaves no motion instead of a climb. If flattening leaves nothing, the
                // full normal serves.
                rest = Vector3::ProjectOnPlane(rest, h.sqrMagnitude() > 0 ? h : n);
            }
        }
        // Ends the slide once the rest no longer leads the way first asked for; otherwise the
        // capsule could be sent back and forth in a corner.
        if (Vector3::Dot(rest, wanted) <= 1e-6f) break;
        remaining = rest;
    }
}

CollisionFlags CharacterController::Move(Vector3 motion) {
    if (!isActiveAndEnabled()) return CollisionFlags::None;
    if (!motion.IsFinite()) {
        Log::Warning("CharacterController on {0}: Move ignored, the displacement is not a number", name());
        return CollisionFlags::None;
    }
    PhysicsWorld& pw = PhysicsWorld::Of(world());
    pw.SyncForQuery();
    // A changed size must reach the shape before Cast sweeps it. If there is still no object in
    // the Bullet world, the results of the previous Move are kept.
    if (_needsRebuild) pw.RebuildCollider(*this);
    if (!_object || !_inBullet) return CollisionFlags::None;
    _hits.clear();
    const float length = motion.magnitude();
    // Too short a move also clears the ground state, so a standing mover needs some downward
    // motion in its calls to stay grounded.
    if (length == 0 || length < _minMoveDistance) {
        _flags = CollisionFlags::None;
        _isGrounded = false;
        _velocity = Vector3::zero();
        return _flags;
    }

    const float skin = SkinOrMinimum();
    const Vector3 start = transform().position() + _center;
    Vector3 pos = Depenetrate(start);
    CollisionFlags flags = CollisionFlags::None;
    const Vector3 horizontal{motion.x, 0, motion.z};
    const float up = std::max(motion.y, 0.0f);
    const float down = std::max(-motion.y, 0.0f);
    const bool walking = horizontal.sqrMagnitude() > 1e-12f;
    // Relies on the ground state of the previous Move; a rising mover gets no step, so a jump is
    // not lengthened.
    const float stepUp = (_isGrounded && walking && up == 0) ? std::min(_stepOffset, _height) : 0.0f;

    // 1. Up: the real upward part, plus the step height while walking on ground.
    float raised = 0;
    if (up + stepUp > 0) {
        float want = up + stepUp;
        Sweep s = Cast(pos, Vector3::up(), want + skin);
        float travel = s.hit ? std::clamp(s.distance - skin, 0.0f, want) : want;
        pos.y += travel;
        // A ceiling that only the step height reached is not reported, since the caller did not
        // ask to go up.
        if (s.hit && up > 0 && s.distance - skin <= up) {
            flags |= CollisionFlags::Above;
            _hits.push_back({this, s.collider, s.collider ? &s.collider->gameObject() : nullptr, s.point, s.normal,
                             Vector3::up(), up});
        }
        // Only the part gained by the step is taken back later. With a step of 0.3 and a fall of
        // 0.1, the last phase goes down by up to 0.4, and a ledge 0.2 high stops it early.
        raised = travel - std::min(travel, up);
    }
    // 2. Sideways, sliding along what is in the way.
    if (walking) Slide(pos, horizontal, false, flags);
    // 3. Down: the real downward part, plus the step height taken back.
    if (down + raised > 0) Slide(pos, Vector3{0, -(down + raised), 0}, true, flags);

    PlaceObject(pos);
    // Must be read before SetPosition, which changes the transform.
    const bool wasInSync = pw.InSync();
    transform().SetPosition(pos - _center);
    // Records that the Bullet object already matches the position just written.
    _syncedVersion = transform().version();
    // Only this capsule moved, and Bullet has it already; children wait for the next sync.
    if (wasInSync && transform().childCount() == 0) pw.MarkInSync();
    _flags = flags;
    _isGrounded = Any(flags & CollisionFlags::Below);
    float dt = world().time().deltaTime;
    // Uses the distance really covered, including any push out of overlaps, not the motion asked
    // for.
    _velocity = dt > 0 ? (pos - start) / dt : Vector3::zero();

    if (!_hits.empty()) {
        // Taken out of the member because a listener may call Move again, which clears and refills
        // _hits.
        auto hits = std::move(_hits);
        _hits.clear();
        // Listeners may destroy components, so handles are held and checked instead of raw
        // pointers.
        std::vector<std::shared_ptr<Object::Handle>> handles;
        for (auto& c : gameObject().components()) handles.push_back(c->handle());
        auto self = handle();  // a listener may remove this mover
        std::vector<std::shared_ptr<Object::Handle>> hitHandles;
        for (auto& hit : hits) hitHandles.push_back(hit.collider ? hit.collider->handle() : nullptr);
        for (size_t i = 0; i < hits.size(); ++i) {
            const ControllerColliderHit& hit = hits[i];
            for (auto& h : handles) {
                // Checked before each listener, as the one before may have removed the collider or
                // this mover. IsAlive(self) must come before isActiveAndEnabled(), which would
                // otherwise run on a destroyed object.
                if (!IsAlive(hitHandles[i]) || !IsAlive(self) || !isActiveAndEnabled()) break;
                if (!IsAlive(h)) continue;
                auto* c = static_cast<Component*>(h->target);
                if (auto* l = dynamic_cast<ControllerColliderHitListener*>(c); l && c->isActiveAndEnabled())
                    l->OnControllerColliderHit(hit);
            }
        }
    }
    // The local value is returned because a listener may have destroyed this mover or changed
    // _flags by another Move.
    return flags;
}

}  // namespace brisko
