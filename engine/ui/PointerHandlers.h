// Pointer events on widgets: a press, a drag and a release, each with the pointer's screen
// position in window pixels (y up). A component implements the handlers it wants; the
// pointer-event system (engine/render/PointerEvents.h) finds the widget under each finger
// (and the mouse) and calls them, each finger with its own press.
#pragma once

#include "engine/core/Math.h"

namespace brisko {

struct PointerEventData {
    /// The finger's id; -1 for the mouse.
    int pointerId = -1;
    Vector2 position;
    Vector2 pressPosition;
    /// Movement since the last event of this pointer.
    Vector2 delta;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData* eventData) = 0;
};

class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData* eventData) = 0;
};

class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData* eventData) = 0;
};

}  // namespace brisko
