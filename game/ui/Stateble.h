// One tab of the settings screen: its selected and normal looks and the page it opens.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Stateble : public Component {
public:
    Event<int, bool> OnStateSwitched;

    int ID() const { return _id; }
    bool IsSelected() const { return _selected; }
    /// Selected look on, normal look off, page shown; raises OnStateSwitched(id, true).
    void MakeActive();
    /// The reverse; raises OnStateSwitched(id, false).
    void MakePassive();

    void Fields(FieldVisitor& v) override;

private:
    void Show(bool active);

    Ref<GameObject> _active;
    Ref<GameObject> _default;
    Ref<GameObject> _screen;
    int _id = 0;
    bool _selected = false;
};

}  // namespace brisko
