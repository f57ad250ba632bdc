// Base of interactive props: an interaction is a timed routine started by DoSomeThing;
// switching the prop off stops it. Props override the steps they need.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class InteractbleObject : public Component {
public:
    /// Starts the interaction routine with the same argument.
    virtual void DoSomeThing(float timetointeraction);
    /// Stops the prop's timed routines.
    virtual void DisabledObject();

protected:
    /// The first-frame step; empty here.
    void Start() override {}
    /// The per-frame step; empty here.
    void Update() override {}
    /// The interaction itself; here it waits one frame and ends.
    virtual Routine Interaction(float timetointeraction);

    void OnDisable() override { DisabledObject(); }
    void OnDestroy() override { DisabledObject(); }
};

}  // namespace brisko
