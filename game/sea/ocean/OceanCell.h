// The trigger of one ocean tile: the player entering it makes its tile the visible one.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Collider;

class OceanCell : public Component {
public:
    void Init(GameObject* cell) { _cell = Ref<GameObject>(cell); }
    GameObject* cell() const { return _cell.get(); }
    void Fields(FieldVisitor& v) override { v("_cell", _cell); }

protected:
    void Start() override;
    void OnTriggerEnter(Collider& other) override;

private:
    Ref<GameObject> _cell;
};

}  // namespace brisko
