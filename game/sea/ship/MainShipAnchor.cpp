/*
 * Places whichever anchors exist on request, and poses the carrier each frame once all four
 * floating points and the carrier are set.
 */
#include "game/sea/ship/MainShipAnchor.h"

#include <limits>

namespace brisko {

void MainShipAnchor::AplyConfig() {
    const float s = _anchorSpace;
    if (_anchor0) _anchor0->SetLocalPosition({s, 0, s});
    if (_anchor1) _anchor1->SetLocalPosition({-s, 0, s});
    if (_anchor2) _anchor2->SetLocalPosition({s, 0, -s});
    if (_anchor3) _anchor3->SetLocalPosition({-s, 0, -s});
}

void MainShipAnchor::Update() {
    if (!_floating0 || !_floating1 || !_floating2 || !_floating3 || !_shipAnchor) return;
    const Vector3 f0 = _floating0->position(), f1 = _floating1->position();
    const Vector3 f2 = _floating2->position(), f3 = _floating3->position();
    const Vector3 center = (f0 + f1 + f2 + f3) / 4;
    // Sums the normals at two opposite corners. Level points laid out like the anchors at spacing
    // 4 give (0, 64, 0) twice.
    const Vector3 up = Vector3::Cross(f0 - f2, f0 - f1) + Vector3::Cross(f3 - f1, f3 - f2);
    Vector3 f = transform().forward();
    // Coinciding points span no plane, so the forward then stays unprojected.
    if (up.sqrMagnitude() >= std::numeric_limits<float>::denorm_min()) f = Vector3::ProjectOnPlane(f, up);
    f = f.magnitude() > 0.00001f ? f.normalized() : Vector3{};
    // Position comes first, because the look target is relative to center.
    _shipAnchor->SetPosition(center);
    _shipAnchor->LookAt(center - f, up);
}

}  // namespace brisko
