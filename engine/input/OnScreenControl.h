// An on-screen control: a widget that feeds a virtual device's control (its control path,
// such as "<Gamepad>/leftStick"), which actions then read as they would a real device.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/input/InputValue.h"

namespace brisko {

class OnScreenControl : public Component {
public:
    virtual const std::string& controlPath() const = 0;

protected:
    /// Writes value to the control path; a bad path is logged once and otherwise ignored.
    void SendValueToControl(InputValue value);
    void SendValueToControl(float value) { SendValueToControl(InputValue::Scalar(value)); }
    void SendValueToControl(Vector2 value) { SendValueToControl(InputValue::Vector(value)); }

private:
    bool _reported = false;
};

}  // namespace brisko
