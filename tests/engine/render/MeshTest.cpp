#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/render/Mesh.h"

using namespace brisko;

namespace {
// Every face's winding (clockwise seen from outside) must agree with the stored normals,
// or the renderer culls the outside and lights the inside.
void ExpectOutwardAndValid(const Mesh& m, const std::string& what) {
    ASSERT_TRUE(m.IsValid()) << what;
    ASSERT_FALSE(m.triangles.empty()) << what;
    ASSERT_EQ(m.normals.size(), m.vertices.size()) << what;
    ASSERT_EQ(m.uv.size(), m.vertices.size()) << what;
    for (auto& n : m.normals) EXPECT_NEAR(n.magnitude(), 1.0f, 1e-3f) << what;
    int disagree = 0, counted = 0;
    for (size_t t = 0; t < m.triangles.size(); t += 3) {
        auto a = m.vertices[m.triangles[t]], b = m.vertices[m.triangles[t + 1]], c = m.vertices[m.triangles[t + 2]];
        Vector3 face = Vector3::Cross(b - a, c - a);
        if (face.magnitude() < 1e-8f) continue;  // poles of a sphere
        Vector3 avg = m.normals[m.triangles[t]] + m.normals[m.triangles[t + 1]] + m.normals[m.triangles[t + 2]];
        ++counted;
        if (Vector3::Dot(face, avg) <= 0) ++disagree;
    }
    EXPECT_GT(counted, 0) << what;
    EXPECT_EQ(disagree, 0) << what;
}
}  // namespace

TEST(Mesh, PrimitivesAreValidWoundOutwardAndSized) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Mesh>()> make;
        Vector3 size;
    };
    const Case cases[] = {
        {"box", [] { return Mesh::Box({2, 1, 0.5f}); }, {2, 1, 0.5f}},
        {"sphere", [] { return Mesh::Sphere(0.75f, 20, 12); }, {1.5f, 1.5f, 1.5f}},
        {"capsule", [] { return Mesh::Capsule(0.5f, 3.0f, 16, 6); }, {1, 3, 1}},
        {"cylinder", [] { return Mesh::Cylinder(0.5f, 2.0f, 16); }, {1, 2, 1}},
        {"plane", [] { return Mesh::PlaneGrid({4, 6}, 3); }, {4, 0, 6}},
    };
    for (auto& c : cases) {
        auto m = c.make();
        ExpectOutwardAndValid(*m, c.name);
        Vector3 size = m->GetBounds().size();
        EXPECT_NEAR(size.x, c.size.x, 0.02f) << c.name;
        EXPECT_NEAR(size.y, c.size.y, 0.02f) << c.name;
        EXPECT_NEAR(size.z, c.size.z, 0.02f) << c.name;
        EXPECT_NEAR(m->GetBounds().center().magnitude(), 0.0f, 1e-3f) << c.name;
    }
    EXPECT_EQ(Mesh::PlaneGrid({1, 1}, 3)->vertices.size(), 16u);
    EXPECT_EQ(Mesh::PlaneGrid({1, 1}, 3)->triangles.size(), 3u * 3u * 6u);
}

TEST(Mesh, RecalculatedNormalsMatchTheGeneratorsAndFollowRunTimeChanges) {
    // Smooth normals of a closed sphere point away from its centre, as generated.
    auto s = Mesh::Sphere(1.0f, 24, 16);
    auto generated = s->normals;
    s->RecalculateNormals();
    for (size_t i = 0; i < generated.size(); ++i)
        if (std::fabs(s->vertices[i].y) < 0.99f) {
            EXPECT_GT(Vector3::Dot(generated[i], s->normals[i]), 0.98f);
        }

    // Lifting one vertex of a flat grid tilts the normals around it, and the renderer sees a new version.
    auto g = Mesh::PlaneGrid({2, 2}, 2);  // 3x3 vertices, the middle one is 4
    uint64_t before = g->version();
    g->vertices[4].y = 1.0f;
    g->RecalculateNormals();
    EXPECT_GT(g->version(), before);
    EXPECT_NEAR(g->normals[4].x, 0.0f, 1e-4f);
    EXPECT_NEAR(g->normals[4].y, 1.0f, 1e-4f);  // the peak itself stays upright by symmetry
    EXPECT_LT(g->normals[3].x, -0.1f);  // left of the peak, the slope faces left
    EXPECT_GT(g->normals[5].x, 0.1f);
    for (auto& n : g->normals) EXPECT_GT(n.y, 0.0f);
}

TEST(Mesh, InvalidIndexListsAreDetected) {
    auto m = Mesh::Box();
    m->triangles.push_back(0);  // not a multiple of three
    EXPECT_FALSE(m->IsValid());
    m->triangles.pop_back();
    m->triangles[5] = 999;  // names no vertex
    EXPECT_FALSE(m->IsValid());
    m->RecalculateNormals();  // skips the bad face instead of reading past the list
    EXPECT_EQ(m->normals.size(), m->vertices.size());
    m->triangles[5] = 0;
    m->colors.resize(3);  // attribute list that does not fit
    EXPECT_FALSE(m->IsValid());
}
