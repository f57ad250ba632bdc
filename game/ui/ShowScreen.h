// A screen that shows itself for a while (two seconds by default) each time Show is called.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class ShowScreen : public Component {
public:
    void Show() { _showTimeCur = 0; }
    void Fields(FieldVisitor& v) override;

protected:
    void Update() override;

private:
    Ref<GameObject> _screen;
    float _showTime = 2.0f;
    float _showTimeCur = 2.0f;  // starts hidden
};

}  // namespace brisko
