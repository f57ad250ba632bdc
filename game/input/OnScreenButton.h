// An on-screen button: 1 while pressed, 0 at rest. It lets go when its finger lifts or
// wanders more than _breackDistance pixels from where it pressed.
#pragma once

#include <vector>

#include "engine/input/OnScreenControl.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class OnScreenButton : public OnScreenControl, public IPointerDownHandler, public IPointerUpHandler {
public:
    const std::string& controlPath() const override { return m_ControlPath; }
    void OnPointerDown(const PointerEventData* eventData) override;
    void OnPointerUp(const PointerEventData* eventData) override;

    Vector2 downPosition() const { return _downPosition; }
    float minDistance() const { return _minDistance; }
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;

private:
    Vector2 _downPosition{};
    float _minDistance = 0;
    float _breackDistance = 300;
    std::vector<Ref<Image>> _images;
    std::string m_ControlPath;
};

}  // namespace brisko
