// The plain collider shapes: box, sphere, capsule and triangle mesh.
#pragma once

#include <vector>

#include "engine/physics/Collider.h"

class btTriangleMesh;

namespace brisko {

class BoxCollider : public Collider {
public:
    Vector3 size() const { return _size; }
    void SetSize(Vector3 value);
    void Fields(FieldVisitor& v) override;

protected:
    std::unique_ptr<btCollisionShape> BuildShape(Vector3 absScale) override;
    bool ContainsLocal(Vector3 p, Vector3 absScale) const override;

private:
    Vector3 _size{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    float radius() const { return _radius; }
    void SetRadius(float value);
    void Fields(FieldVisitor& v) override;

protected:
    std::unique_ptr<btCollisionShape> BuildShape(Vector3 absScale) override;
    bool ContainsLocal(Vector3 p, Vector3 absScale) const override;

private:
    float _radius = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius() const { return _radius; }
    void SetRadius(float value);
    /// Total height, end to end, along the axis.
    float height() const { return _height; }
    void SetHeight(float value);
    /// Axis: 0 = x, 1 = y, 2 = z.
    int direction() const { return _direction; }
    void SetDirection(int axis);
    void Fields(FieldVisitor& v) override;

protected:
    std::unique_ptr<btCollisionShape> BuildShape(Vector3 absScale) override;
    bool ContainsLocal(Vector3 p, Vector3 absScale) const override;

private:
    float _radius = 0.5f;
    float _height = 2.0f;
    int _direction = 1;
};

/// A static triangle mesh (floors, terrain). It has no inside, so rays from within hit it.
class MeshCollider : public Collider {
public:
    MeshCollider();
    ~MeshCollider() override;
    /// Triangles as index triples into vertices. A bad index empties the mesh, with an error.
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
    const std::vector<Vector3>& vertices() const { return _vertices; }
    const std::vector<int>& triangles() const { return _triangles; }
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    std::unique_ptr<btCollisionShape> BuildShape(Vector3 absScale) override;
    bool ContainsLocal(Vector3, Vector3) const override { return false; }

private:
    bool Validate();
    std::vector<Vector3> _vertices;
    std::vector<int> _triangles;
    std::unique_ptr<btTriangleMesh> _mesh;
};

}  // namespace brisko
