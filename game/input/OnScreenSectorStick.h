// An eight-way stick: the knob follows the drag within m_MovementRange, and the direction
// sent is the sector of the knob's angle from straight up, diagonals as (±1, ±1). An angle
// exactly on a sector's edge keeps the last direction; straight down is down.
#pragma once

#include <vector>

#include "engine/input/OnScreenControl.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class OnScreenSectorStick : public OnScreenControl,
                            public IPointerDownHandler,
                            public IDragHandler,
                            public IPointerUpHandler {
public:
    const std::string& controlPath() const override { return m_ControlPath; }
    float movementRange() const { return m_MovementRange; }
    void set_movementRange(float value) { m_MovementRange = value; }

    void OnPointerDown(const PointerEventData* eventData) override;
    void OnDrag(const PointerEventData* eventData) override;
    void OnPointerUp(const PointerEventData* eventData) override;

    /// The direction for a knob angle in degrees (signed, + to the right of up), or
    /// `previous` on a sector's edge.
    static Vector2 SectorOf(float angle, Vector2 previous);

    float angle() const { return _dot; }
    Vector2 direction() const { return _pos; }
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    RectTransform* Knob() const { return GetComponent<RectTransform>(); }
    RectTransform* Parent() const;
    void ReturnKnob();

    float m_MovementRange = 50;
    std::string m_ControlPath;
    Vector2 m_StartPos{};
    Vector2 m_PointerDownPos{};
    Vector2 _downPosition{};
    float _minDistance = 0;
    float _breackDistance = 300;
    float _dot = 0;
    Vector2 _pos{};
};

}  // namespace brisko
