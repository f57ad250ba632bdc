/*
 * Pins down the conventions of the maths types with worked values: a left-handed space with y up,
 * Euler angles in degrees applied z, x, y, and angles read back within 0 to 360. The later tests
 * cover the scalar helpers, seeded random numbers and the log's placeholder formatting.
 * Random::value draws from whichever world is current, so the order of MakeCurrent calls matters
 * there.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace brisko;

static void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, AxesAndYaw) {
    // A yaw of θ turns forward into (sin θ, 0, cos θ).
    for (float deg : {0.0f, 30.0f, 90.0f, 180.0f, 270.0f, -45.0f}) {
        Vector3 f = Quaternion::Euler(0, deg, 0) * Vector3::forward();
        ExpectNear(f, {std::sin(deg * kDeg2Rad), 0, std::cos(deg * kDeg2Rad)});
    }
    // Pitching by +x tips forward downwards (left-handed, y up).
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), {0, -1, 0});
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), {0, 1, 0});
    ExpectNear(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
}

TEST(Math, EulerOrderAndReadBack) {
    // z first, then x, then y.
    Quaternion q = Quaternion::Euler(30, 60, 45);
    // The rightmost factor acts first, so the product reads y, x, z from left to right.
    Quaternion manual = Quaternion::AngleAxis(60, Vector3::up()) * Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(45, Vector3::forward());
    // A quaternion and its negative are the same rotation, so only the size of the dot product
    // counts.
    EXPECT_NEAR(std::fabs(Quaternion::Dot(q, manual)), 1.0f, 1e-6);
    struct Case {
        Vector3 in, out;
    };
    // Angles come back wrapped: -10 as 350, -90 as 270 and 400 as 40.
    for (auto c : {Case{{30, 60, 45}, {30, 60, 45}}, Case{{-10, -90, 0}, {350, 270, 0}},
                   Case{{0, 400, 0}, {0, 40, 0}}, Case{{10, 20, 350}, {10, 20, 350}}}) {
        Vector3 e = Quaternion::Euler(c.in).eulerAngles();
        ExpectNear(e, c.out, 2e-3f);
        EXPECT_GE(e.y, 0.0f);
        EXPECT_LT(e.y, 360.0f);
    }
    // Straight up or down still reads back a rotation that does the same thing.
    Quaternion lock = Quaternion::Euler(90, 30, 0);
    // At a pitch of 90 yaw and roll turn about the same axis, so the angles are not unique; only
    // their effect on vectors can be compared.
    ExpectNear(Quaternion::Euler(lock.eulerAngles()) * Vector3::forward(), lock * Vector3::forward());
    ExpectNear(Quaternion::Euler(lock.eulerAngles()) * Vector3::right(), lock * Vector3::right());
}

TEST(Math, LookRotationAndMatrices) {
    Quaternion q = Quaternion::LookRotation({1, 0, 1});
    ExpectNear(q * Vector3::forward(), Vector3{1, 0, 1}.normalized());
    EXPECT_NEAR(q.eulerAngles().y, 45, 1e-3);
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    // Scale makes (0, 0, 2), the yaw turns it into (2, 0, 0), and the offset gives (3, 2, 3).
    ExpectNear(m.MultiplyPoint({0, 0, 1}), {3, 2, 3});
    ExpectNear(m.Inverse().MultiplyPoint({3, 2, 3}), {0, 0, 1});
}

TEST(Math, ScalarHelpers) {
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 360), 359);
    EXPECT_FLOAT_EQ(Mathf::Repeat(725, 360), 5);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    // The step is 3 but only 1 is left, so it stops at the target.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
    EXPECT_FLOAT_EQ(Mathf::Clamp(5.0f, 0.0f, 1.0f), 1);
    // Lerp clamps its factor, so 2 counts as 1.
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 2), 10);
    // SmoothDamp reaches the target without overshoot.
    float v = 0, x = 0;
    for (int i = 0; i < 600; ++i) {
        x = Mathf::SmoothDamp(x, 10, v, 0.3f, 1.0f / 60);
        ASSERT_LE(x, 10.0f);
    }
    EXPECT_NEAR(x, 10, 1e-3);
    float av = 0, a = 350;
    for (int i = 0; i < 600; ++i) a = Mathf::SmoothDampAngle(a, 10, av, 0.2f, 1.0f / 60);
    EXPECT_NEAR(Mathf::DeltaAngle(a, 10), 0, 1e-2) << "goes the short way round";
    // The angle climbs from 350 towards 370 and is not wrapped back to 10.
    EXPECT_GT(a, 359);
}

TEST(Math, SeedableRandom) {
    RandomGenerator a(42), b(42), c(43);
    for (int i = 0; i < 20; ++i) {
        int x = a.Range(0, 10);
        EXPECT_EQ(x, b.Range(0, 10));
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 10);
    }
    bool differs = false;
    RandomGenerator a2(42);
    // Two seeds may agree on single draws, so one difference in twenty is enough.
    for (int i = 0; i < 20; ++i) differs |= a2.Range(0, 1000) != c.Range(0, 1000);
    EXPECT_TRUE(differs);
    // An empty range gives its lower bound.
    EXPECT_EQ(a.Range(5, 5), 5);
    World w(WorldOptions{{}, nullptr, 7});
    World w2(WorldOptions{{}, nullptr, 7});
    w.MakeCurrent();
    float r1 = Random::value();
    w2.MakeCurrent();
    // Both worlds have seed 7 and each is asked for its first value, so sharing one generator
    // would make these differ.
    EXPECT_EQ(r1, Random::value());
}

TEST(Log, FormatsPlaceholders) {
    EXPECT_EQ(Format("<color=cyan>[Chat]</color> register player {0}, ID: {1}", "Bob", 7),
              "<color=cyan>[Chat]</color> register player Bob, ID: 7");
    // An index with no argument, a name in braces and a lone brace are copied unchanged.
    EXPECT_EQ(Format("{1}{0}{2}{x}{", "a", "b"), "ba{2}{x}{");
    ScopedLogCapture cap;
    Log::Warning("w {0}", 1.5);
    EXPECT_TRUE(cap->Contains(LogLevel::Warning, "w 1.5"));
}
