/*
 * Picks the world's main camera and builds its projection and view matrices, tolerating bad clip
 * settings.
 */
#include "engine/render/Camera.h"

#include <algorithm>

namespace brisko {

Camera* Camera::Main(World& world) {
    auto cams = world.FindObjectsOfType<Camera>();
    for (auto* c : cams)
        if (c->gameObject().CompareTag("MainCamera")) return c;
    return cams.empty() ? nullptr : cams.front();
}

Matrix4x4 Camera::ProjectionMatrix(float aspect) const {
    // Keeps near above zero and far beyond near, so the projection cannot divide by zero.
    float n = std::max(nearClipPlane, 1e-4f);
    float f = std::max(farClipPlane, n + 1e-3f);
    float fov = std::clamp(fieldOfView, 1e-2f, 179.0f);
    // Written as a negation so that NaN also falls back to 1.
    if (!(aspect > 0)) aspect = 1;
    return Matrix4x4::Perspective(fov, aspect, n, f);
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
    return Matrix4x4::TRS(transform().position(), transform().rotation(), Vector3::one()).Inverse();
}

void Camera::Fields(FieldVisitor& v) {
    v("fieldOfView", fieldOfView);
    v("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane);
    v("backgroundColor", backgroundColor);
    v("depth", depth);
}

}  // namespace brisko
