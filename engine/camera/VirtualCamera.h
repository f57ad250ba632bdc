// The virtual camera rig: virtual cameras each compute a pose every frame, and the camera
// brain on the main camera shows the highest-priority live one, cutting or blending when
// that changes.
//
// A virtual camera's pose comes from the components on its object:
//   PanTiltAim          rotation from a horizontal (yaw) and a vertical (pitch) axis that
//                       the look value turns, each at most maxSpeed degrees per second;
//   FramingBody         position: cameraDistance behind the follow target's point plus
//                       trackedObjectOffset;
//   CameraInputProvider the look value (a replaceable source: an input action, or code).
// Without an aim the camera keeps its object's rotation; without a follow target its
// object's position; with a follow target but no body it sits on the target.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/Engine.h"

namespace brisko {

struct CameraPose {
    Vector3 position;
    Quaternion rotation;
    float fieldOfView = 60.0f;
    /// a at t = 0, b at t = 1 (position and field of view linear, rotation spherical).
    static CameraPose Lerp(const CameraPose& a, const CameraPose& b, float t);
};

/// One turning axis of a pan-tilt aim, in degrees.
struct AimAxis {
    float value = 0;
    /// Degrees per second at a look value of 1 (larger look values, such as scaled mouse
    /// deltas, turn proportionally faster). 0 freezes the axis; below 0 counts as 0.
    float maxSpeed = 300.0f;
    float minValue = -180.0f;
    float maxValue = 180.0f;
    /// Wraps around the range (a full turn) instead of stopping at its ends.
    bool wrap = false;
    bool invertInput = false;

    /// value moves by input × maxSpeed × dt, then is wrapped into or clamped to the range.
    void Update(float input, float dt);
    void Fields(FieldVisitor& v);
};

class PanTiltAim : public Component {
public:
    /// Yaw about world up; turning right is positive.
    AimAxis horizontalAxis{0, 300.0f, -180.0f, 180.0f, true, false};
    /// Pitch; looking down is positive (a negative look y, mouse up, looks up).
    AimAxis verticalAxis{0, 300.0f, -70.0f, 70.0f, false, false};

    Quaternion Rotation() const { return Quaternion::Euler(verticalAxis.value, horizontalAxis.value, 0); }
    /// Sets both axes to look along the rotation's forward direction (limited to the ranges).
    void PointAt(Quaternion rotation);
    /// One step of the look value: x turns the horizontal axis, y the vertical one.
    void UpdateAim(Vector2 look, float dt);

    void Fields(FieldVisitor& v) override;

protected:
    /// The aim starts along its object's rotation, as the scene placed it.
    void Awake() override { PointAt(transform().rotation()); }
};

class FramingBody : public Component {
public:
    /// How far behind the tracked point the camera sits, along its view direction.
    float cameraDistance = 4.0f;
    /// Added to the follow target's position, turned with the camera's yaw: x to the
    /// camera's right, y up, z along its level forward.
    Vector3 trackedObjectOffset{};
    /// Seconds for the tracked point to catch up with a moving target; 0 follows rigidly.
    float damping = 0.0f;

    /// The camera position for a target at targetPosition seen with rotation.
    Vector3 Place(Vector3 targetPosition, Quaternion rotation, float dt);
    /// Forgets the damped point, so the next Place starts on the target.
    void Snap() { _hasTracked = false; }

    void Fields(FieldVisitor& v) override;

private:
    Vector3 _tracked{};
    bool _hasTracked = false;
};

/// Feeds the look value to the camera's aim. The source is replaceable: the control
/// scheme picks the look action, tests and scripts feed values directly.
class CameraInputProvider : public Component {
public:
    using LookSource = std::function<Vector2()>;
    void SetLookSource(LookSource source) { _source = std::move(source); }
    /// Reads a 2D look action (an InputAction: anything with ReadValue<Vector2>()) each
    /// frame; null clears it. The action must outlive this provider, or name the object
    /// that owns it (its PlayerInput, say): once that is destroyed the look reads zero.
    template <class Action>
    void SetLookAction(const Action* action, const Object* owner = nullptr) {
        if (!action) {
            _source = nullptr;
            return;
        }
        std::weak_ptr<Object::Handle> alive;
        if (owner) alive = owner->handle();
        _source = [action, alive, owned = owner != nullptr] {
            if (owned) {
                auto h = alive.lock();
                if (!h || !h->alive) return Vector2::zero();
            }
            return action->template ReadValue<Vector2>();
        };
    }
    bool HasLookSource() const { return static_cast<bool>(_source); }
    /// The source's value now; zero without a source, and for values that are not finite.
    Vector2 ReadLook() const;

private:
    LookSource _source;
};

class VirtualCamera : public Component {
public:
    /// The brain shows the live camera with the highest priority; among equals, the one
    /// that started running last.
    int priority = 10;
    Ref<Transform> follow;
    float fieldOfView = 60.0f;

    void SetPriority(int p) { priority = p; }
    void SetFollow(Transform* target) { follow = Ref<Transform>(target); }

    PanTiltAim* GetPanTiltAim() const { return GetComponent<PanTiltAim>(); }
    FramingBody* GetFramingBody() const { return GetComponent<FramingBody>(); }
    CameraInputProvider* GetInputProvider() const { return GetComponent<CameraInputProvider>(); }

    /// Enabled on an active object.
    bool IsLive() const { return isActiveAndEnabled(); }
    /// The pose of the last update (also written to this object's transform).
    const CameraPose& State() const { return _state; }
    /// Reads the look value, turns the aim, places the camera. Once per frame; the brain
    /// calls it for every live camera, so cameras in standby stay in step with the input.
    void UpdateCameraState(float dt);
    uint64_t activationOrder() const { return _activation; }

    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;

private:
    CameraPose _state;
    uint64_t _activation = 0;
    uint64_t _updatedFrame = static_cast<uint64_t>(-1);
    World* _updatedWorld = nullptr;
};

}  // namespace brisko
