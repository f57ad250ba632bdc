// An analog stick: the knob follows the drag within _movementRange and the value is the
// knob's offset over the range (inside the unit circle). Any touch farther than
// _breackDistance pixels from its press releases it.
#pragma once

#include "engine/input/OnScreenControl.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class OnScreenStick : public OnScreenControl, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
public:
    const std::string& controlPath() const override { return _controlPath; }
    float MovementRange() const { return _movementRange; }
    void SetMovementRange(float value) { _movementRange = value; }

    void OnPointerDown(const PointerEventData* eventData) override;
    /// Throws std::invalid_argument naming "eventData" when called without it.
    void OnDrag(const PointerEventData* eventData) override;
    void OnPointerUp(const PointerEventData* eventData) override;

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    RectTransform* Knob() const { return GetComponent<RectTransform>(); }
    RectTransform* Parent() const;
    void Rest();

    Vector2 _downPosition{};
    float _breackDistance = 300;
    float _movementRange = 50;
    std::string _controlPath;
    Vector2 _startPos{};
    Vector2 _pointerDownPos{};
};

}  // namespace brisko
