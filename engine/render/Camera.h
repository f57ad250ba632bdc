// The camera component: projection settings of the view drawn to the window or a render
// texture. Headless: holds data; the GL backend reads it.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class RenderTexture;

class Camera : public Component {
public:
    /// Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    /// Sky colour the view is cleared to; fog fades towards it.
    Color backgroundColor{0.53f, 0.73f, 0.92f, 1.0f};
    /// Draw order among cameras (lower first).
    float depth = 0.0f;
    /// Drawn into this texture instead of the window when set.
    std::shared_ptr<RenderTexture> targetTexture;

    /// The main camera: the enabled camera on an active object tagged "MainCamera", else
    /// the first enabled camera; null when there is none.
    static Camera* Main(World& world);

    /// Projection for a viewport of this aspect (width / height): left-handed view space
    /// looking along +z into OpenGL clip space.
    Matrix4x4 ProjectionMatrix(float aspect) const;
    /// World to view: the inverse of the camera's transform without scale.
    Matrix4x4 WorldToCameraMatrix() const;

    void Fields(FieldVisitor& v) override;
};

}  // namespace brisko
