// A test and demo driver: steers the local character toward the next checkpoint through
// a gamepad, as a player would, jumping gaps and ledges and riding carriers. It knows the
// course only through the scene: the checkpoints' positions and what rays hit.
#pragma once

#include <cstdlib>

#include "engine/core/Engine.h"

namespace brisko {

class Gamepad;

class Autopilot : public WorldSystem {
public:
    void AfterUpdate(World& world) override;

    /// The course was won.
    bool finished() const { return _finished; }
    double finishTime() const { return _finishTime; }

private:
    struct Probe {
        bool hit = false;
        float height = 0;  // of the surface hit
        Object* what = nullptr;
        Vector3 where{};   // the position of what was hit
    };
    Probe GroundAt(World& world, Vector3 at, float above, float depth) const;
    void Steer(World& world, Vector2 stick, bool jump);

    Gamepad* _pad = nullptr;
    int _padId = 0;
    bool _jumpHeld = false;
    bool _finished = false;
    bool _toldNothingToDrive = false;
    double _finishTime = 0;
    int _target = -1;
    double _lastProgressTime = 0;
    float _bestDistance = 1e9f;
    const bool _trace = std::getenv("BRISKO_AUTOPILOT_TRACE") != nullptr;  // log what it sees
    bool _inJump = false;
    Vector3 _jumpFrom{};
    float _landAt = 0;
    Object* _lastLandWhat = nullptr;
    Vector3 _lastLandWhere{};
    int _stableLandFrames = 0;
};

}  // namespace brisko
