// A press or a drag on a protected control breaks the look pad's drag.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/PointerHandlers.h"
#include "game/input/OnScreenMouse.h"

namespace brisko {

/// Put on a control the look pad must not take for a look: a press or a drag on it breaks
/// the look pad's drag and lets go of that finger.
class MobileMouseProtectorBreaker : public Component,
                                    public IPointerDownHandler,
                                    public IDragHandler,
                                    public IPointerUpHandler {
public:
    void OnPointerDown(const PointerEventData* eventData) override;
    void OnDrag(const PointerEventData* eventData) override;
    void OnPointerUp(const PointerEventData*) override {}
    void Fields(FieldVisitor& v) override { v("_onScreen", _onScreen); }

protected:
    void Awake() override;

private:
    void BreakLook(const PointerEventData* eventData);
    Ref<OnScreenMouse> _onScreen;
};

}  // namespace brisko
