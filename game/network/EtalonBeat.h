// The server's beat of the reference clock: every _period seconds of the server's real
// time it has the reference beside it announce _value, so every client replays its
// synchronised animators' current states from the same point at the same moment. With
// _value 0 and a period that is a whole number of every looping state's length (the block
// character: idle 2.4 s, run 0.6 s), an animator already in step does not jump.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class EtalonAnimationSync;

class EtalonBeat : public Component {
public:
    float _period = 2.4f;
    float _value = 0.0f;
    /// Announcements made so far (on the server).
    int announced() const { return _announced; }

    void Fields(FieldVisitor& v) override;

protected:
    void Update() override;

private:
    long _lastBeat = -1;
    int _announced = 0;
};

}  // namespace brisko
