// The revolver lying on the deck: an interactive prop whose interaction waits the given
// time and ends. Picking it up is GunPickup's part.
#pragma once

#include "game/course/InteractbleObject.h"

namespace brisko {

class GroundRevolver : public InteractbleObject {
public:
    void DoSomeThing(float timetointeraction) override { StartRoutine(Interaction(timetointeraction)); }
    bool interacting() const { return _interacting; }

protected:
    Routine Interaction(float timetointeraction) override;

private:
    bool _interacting = false;
};

/// Hands the player the gun when the player looks at this prop and presses the key:
/// the prop's interaction runs, the hand gun object comes on and the prop goes away.
class GunPickup : public Component {
public:
    Ref<GameObject> _handGun;
    std::string _key = "f";
    float _pickTime = 0.2f;
    Event<> OnPicked;

    void Pick();
    bool picked() const { return _picked; }

    void Fields(FieldVisitor& v) override {
        v("_handGun", _handGun);
        v("_key", _key);
        v("_pickTime", _pickTime);
        v("OnPicked", OnPicked);
    }

protected:
    void Update() override;

private:
    bool _picked = false;
};

}  // namespace brisko
