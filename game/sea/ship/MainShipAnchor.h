// Lays the hull over four floating points: the carrier sits at their mean, its up is the
// surface normal they span and its heading follows this object's forward.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class FloatingObject;

class MainShipAnchor : public Component {
public:
    float _anchorSpace = 4;
    Ref<Transform> _anchor0, _anchor1, _anchor2, _anchor3;
    Ref<Transform> _floating0, _floating1, _floating2, _floating3;
    Ref<Transform> _shipAnchor;

    /// Places the anchor points at (±s, 0, ±s).
    void AplyConfig();

    void Fields(FieldVisitor& v) override {
        v("_anchorSpace", _anchorSpace);
        v("_anchor0", _anchor0);
        v("_anchor1", _anchor1);
        v("_anchor2", _anchor2);
        v("_anchor3", _anchor3);
        v("_floating0", _floating0);
        v("_floating1", _floating1);
        v("_floating2", _floating2);
        v("_floating3", _floating3);
        v("_shipAnchor", _shipAnchor);
    }

protected:
    void Update() override;
};

class Compass : public Component {
public:
    Ref<Transform> target;
    void Fields(FieldVisitor& v) override { v("target", target); }

protected:
    void Update() override {
        if (!target) return;
        const Vector3 e = transform().localEulerAngles();
        transform().SetLocalEulerAngles({e.x, -target->eulerAngles().y, e.z});
    }
};

/// A placeholder on the helm object; carries no behaviour.
class HelmInput : public Component {
public:
    HelmInput() { SkipFrameHooks(); }
};

}  // namespace brisko
