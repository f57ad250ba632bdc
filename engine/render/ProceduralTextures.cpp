/*
 * Draws face and sprite textures pixel by pixel from formulas, without image files. Face and
 * Sprite each create a texture, wrap it in a Painter and stack shapes on it, later ones over
 * earlier ones, then call Apply. Each Painter shape is a function giving a signed distance,
 * negative inside, and Shape turns that into edge coverage and blends the colour in. Coordinates
 * run from 0 to 1 with y up, so the drawings don't depend on the texture size.
 */
#include "engine/render/ProceduralTextures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace brisko {

namespace {
// A canvas in 0..1 units (y up) with anti-aliased shapes from signed distances.
struct Painter {
    Texture2D& t;
    void Shape(const std::function<float(float, float)>& sdf, Color32 c) {
        // One pixel in canvas units, taken from the width alone, so the textures are expected to
        // be square, as both callers make them.
        float px = 1.0f / t.width();
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x) {
                // Samples at the pixel's centre.
                float u = (x + 0.5f) / t.width(), v = (y + 0.5f) / t.height();
                float d = sdf(u, v);
                // Fades over one pixel across the outline: a centre right on it gets 0.5, half a
                // pixel inside gets 1, half a pixel outside gets 0.
                float cover = std::clamp(0.5f - d / px, 0.0f, 1.0f);
                if (cover <= 0) continue;
                Color32 under = t.GetPixel(x, y);
                float a = cover * c.a / 255.0f;
                // Source-over blending with colours not premultiplied by alpha, hence the division
                // by outA in mix. Opaque ink at coverage 0.5 over a clear pixel gives alpha 128
                // and keeps the full ink colour, so edges don't darken.
                float outA = a + under.a / 255.0f * (1 - a);
                auto mix = [&](uint8_t top, uint8_t bottom) {
                    // Nothing visible above or below; avoids dividing by zero.
                    if (outA <= 0) return uint8_t(0);
                    float v2 = (top * a + bottom * (under.a / 255.0f) * (1 - a)) / outA;
                    return uint8_t(std::clamp(std::lround(v2), 0L, 255L));
                };
                t.SetPixel(x, y, {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b),
                                  uint8_t(std::lround(outA * 255))});
            }
    }
    void Circle(float cx, float cy, float r, Color32 c) {
        Shape([=](float u, float v) { return std::hypot(u - cx, v - cy) - r; }, c);
    }
    void Ellipse(float cx, float cy, float rx, float ry, Color32 c) {
        Shape([=](float u, float v) {
                  // An approximation, exact along the shorter axis. For radii 0.09 and 0.12, a
                  // point 0.01 outside on the short axis gives 0.01, but on the long axis 0.0075,
                  // so the edge is a little softer there.
                  float k = std::hypot((u - cx) / rx, (v - cy) / ry);
                  return (k - 1) * std::min(rx, ry);
              },
              c);
    }
    void Rect(float x0, float y0, float x1, float y1, Color32 c) {
        Shape([=](float u, float v) {
                  // Each term is negative between its two sides, so the larger one is negative
                  // only inside both ranges.
                  float dx = std::max(x0 - u, u - x1), dy = std::max(y0 - v, v - y1);
                  return std::max(dx, dy);
              },
              c);
    }
    void Line(float ax, float ay, float bx, float by, float w, Color32 c) {
        Shape([=](float u, float v) {
                  float dx = bx - ax, dy = by - ay;
                  float l2 = dx * dx + dy * dy;
                  // The nearest point on the segment, as a fraction of its length. Clamping it
                  // gives round ends of diameter w, and a segment of zero length becomes a dot.
                  float k = l2 > 0 ? std::clamp(((u - ax) * dx + (v - ay) * dy) / l2, 0.0f, 1.0f) : 0;
                  return std::hypot(u - (ax + k * dx), v - (ay + k * dy)) - w * 0.5f;
              },
              c);
    }
    // Arc of a circle between two angles (radians), as a stroke.
    void Arc(float cx, float cy, float r, float a0, float a1, float w, Color32 c) {
        Shape([=](float u, float v) {
                  float a = std::atan2(v - cy, u - cx);
                  float mid = (a0 + a1) * 0.5f, half = (a1 - a0) * 0.5f;
                  // Wraps the angle difference into -pi..pi, so an arc may cross the place where
                  // atan2 jumps. Expects a0 <= a1, otherwise half is negative and only the ends
                  // are drawn.
                  float d = std::remainder(a - mid, 2 * kPi);
                  if (std::fabs(d) <= half) return std::fabs(std::hypot(u - cx, v - cy) - r) - w * 0.5f;
                  float e0x = cx + r * std::cos(a0), e0y = cy + r * std::sin(a0);
                  float e1x = cx + r * std::cos(a1), e1y = cy + r * std::sin(a1);
                  // Beyond the span the nearer end point counts, which rounds the ends of the
                  // stroke.
                  return std::min(std::hypot(u - e0x, v - e0y), std::hypot(u - e1x, v - e1y)) - w * 0.5f;
              },
              c);
    }
};

constexpr Color32 kInk{30, 24, 28, 255};
constexpr Color32 kWhite{255, 255, 255, 255};
}  // namespace

std::shared_ptr<Texture2D> ProceduralTextures::Face(int index) {
    // The second modulo handles negative input: with sixteen faces, -1 becomes 15. The name below
    // uses the wrapped index.
    index = ((index % kFaceCount) + kFaceCount) % kFaceCount;
    auto t = std::make_shared<Texture2D>(kFaceSize, kFaceSize);
    t->name = "face:" + std::to_string(index);
    Painter p{*t};
    // Four eye styles x four mouth styles; a few faces add brows, cheeks or a tongue.
    int eyes = index % 4, mouth = index / 4;
    float ey = 0.58f, ex = 0.22f;
    for (float side : {-1.0f, 1.0f}) {
        float cx = 0.5f + side * ex;
        switch (eyes) {
            case 0: p.Circle(cx, ey, 0.07f, kInk); break;
            case 1:
                p.Ellipse(cx, ey, 0.09f, 0.12f, kWhite);
                // The pupil's offset isn't multiplied by side, so both eyes look the same way.
                p.Circle(cx + 0.02f, ey - 0.01f, 0.05f, kInk);
                break;
            case 2: p.Arc(cx, ey - 0.03f, 0.07f, 0.3f, kPi - 0.3f, 0.03f, kInk); break;  // happy closed
            default: p.Line(cx - 0.07f, ey, cx + 0.07f, ey, 0.035f, kInk); break;       // sleepy
        }
    }
    switch (mouth) {
        // With y up, these angles span the lower part of the circle, centred on -pi / 2; the frown
        // uses the upper part of a lower circle.
        case 0: p.Arc(0.5f, 0.38f, 0.16f, -kPi + 0.5f, -0.5f, 0.035f, kInk); break;  // smile
        case 1:
            p.Ellipse(0.5f, 0.27f, 0.11f, 0.08f, kInk);
            p.Ellipse(0.5f, 0.24f, 0.06f, 0.035f, {220, 80, 90, 255});
            break;  // open mouth
        case 2: p.Line(0.38f, 0.26f, 0.62f, 0.26f, 0.035f, kInk); break;  // flat
        default: p.Arc(0.5f, 0.16f, 0.14f, 0.6f, kPi - 0.6f, 0.035f, kInk); break;  // frown
    }
    if (index % 3 == 1)
        for (float side : {-1.0f, 1.0f}) p.Line(0.5f + side * 0.14f, 0.76f, 0.5f + side * 0.3f, 0.73f, 0.03f, kInk);
    if (index % 5 == 2)
        for (float side : {-1.0f, 1.0f}) p.Circle(0.5f + side * 0.3f, 0.42f, 0.06f, {240, 120, 130, 150});
    t->Apply();
    return t;
}

const std::vector<std::string>& ProceduralTextures::SpriteNames() {
    // Sprite doesn't consult this list, so a new sprite needs a name here and a branch there.
    static const std::vector<std::string> names{"heart", "coin", "star",   "check", "cross",
                                                "lock",  "arrow", "circle", "gear",  "person"};
    return names;
}

std::shared_ptr<Texture2D> ProceduralTextures::Sprite(const std::string& id) {
    auto t = std::make_shared<Texture2D>(kSpriteSize, kSpriteSize);
    t->name = "sprite:" + id;
    Painter p{*t};
    if (id == "heart") {
        // Two lobes and a point: circles over a triangle, each an exact distance.
        p.Shape(
            [](float u, float v) {
                float c1 = std::hypot(u - 0.32f, v - 0.62f) - 0.2f;
                float c2 = std::hypot(u - 0.68f, v - 0.62f) - 0.2f;
                // Triangle (0.13, 0.56), (0.87, 0.56), (0.5, 0.1): the largest edge distance.
                auto edge = [&](float ax, float ay, float bx, float by) {
                    // (nx, ny) points to the left of the direction a to b. The corners are listed
                    // clockwise, so left is outside and the result is positive there.
                    float nx = ay - by, ny = bx - ax, l = std::hypot(nx, ny);
                    return ((u - ax) * nx + (v - ay) * ny) / l;
                };
                // Inside the triangle all three values are negative; the largest belongs to the
                // nearest edge.
                float tri = std::max({edge(0.13f, 0.56f, 0.87f, 0.56f), edge(0.87f, 0.56f, 0.5f, 0.1f),
                                      edge(0.5f, 0.1f, 0.13f, 0.56f)});
                // The smallest distance joins the shapes: a point inside any one of them is inside
                // the heart.
                return std::min({c1, c2, tri});
            },
            {230, 40, 60, 255});
    } else if (id == "coin") {
        p.Circle(0.5f, 0.5f, 0.46f, {200, 140, 20, 255});
        p.Circle(0.5f, 0.5f, 0.38f, {250, 200, 50, 255});
        p.Rect(0.45f, 0.28f, 0.55f, 0.72f, {200, 140, 20, 255});
    } else if (id == "star") {
        p.Shape(
            [](float u, float v) {
                float x = u - 0.5f, y = v - 0.5f;
                float a = std::atan2(y, x) + kPi / 2, r = std::hypot(x, y);
                // Folds the full turn into five equal sectors, with k running from -pi / 5 to pi /
                // 5 in each.
                float k = std::fmod(std::fabs(a) + 2 * kPi, 2 * kPi / 5) - kPi / 5;
                // The outline's radius grows from 0.22 in the middle of a sector to 0.46 at its
                // borders, where the five tips are.
                float edge = 0.22f + 0.24f * std::fabs(k) / (kPi / 5);
                return r - edge;
            },
            {250, 210, 40, 255});
    } else if (id == "check") {
        // Both strokes share the point (0.42, 0.25), where their round ends form the corner.
        p.Line(0.18f, 0.5f, 0.42f, 0.25f, 0.12f, {40, 190, 80, 255});
        p.Line(0.42f, 0.25f, 0.82f, 0.78f, 0.12f, {40, 190, 80, 255});
    } else if (id == "cross") {
        p.Line(0.2f, 0.2f, 0.8f, 0.8f, 0.12f, {220, 50, 50, 255});
        p.Line(0.2f, 0.8f, 0.8f, 0.2f, 0.12f, {220, 50, 50, 255});
    } else if (id == "lock") {
        // Drawn before the body, which then covers the round ends of the shackle below y = 0.58.
        p.Arc(0.5f, 0.58f, 0.18f, 0, kPi, 0.08f, {120, 120, 130, 255});
        p.Rect(0.24f, 0.12f, 0.76f, 0.58f, {200, 170, 60, 255});
        p.Circle(0.5f, 0.36f, 0.06f, kInk);
    } else if (id == "arrow") {
        p.Rect(0.15f, 0.42f, 0.6f, 0.58f, kWhite);
        // The head is the overlap of two conditions: right of 0.55, and within a half height that
        // shrinks from about 0.26 there to 0 at 0.9. The shaft runs on to 0.6, so the two overlap
        // without a gap.
        p.Shape([](float u, float v) { return std::max(0.55f - u, std::fabs(v - 0.5f) - (0.9f - u) * 0.75f); }, kWhite);
    } else if (id == "circle") {
        p.Circle(0.5f, 0.5f, 0.46f, kWhite);
    } else if (id == "gear") {
        p.Shape(
            [](float u, float v) {
                float x = u - 0.5f, y = v - 0.5f, a = std::atan2(y, x), r = std::hypot(x, y);
                // cos(8a) peaks eight times a turn, which makes eight teeth of radius 0.45 with
                // gaps at 0.36.
                float tooth = std::cos(a * 8) > 0.2f ? 0.45f : 0.36f;
                // The larger value keeps only what is inside the outline and outside the central
                // hole of radius 0.13.
                return std::max(r - tooth, 0.13f - r);
            },
            {190, 190, 200, 255});
    } else if (id == "person") {
        p.Circle(0.5f, 0.7f, 0.16f, kWhite);
        // The shoulders reach down to y = -0.06, so the canvas edge cuts them off flat.
        p.Ellipse(0.5f, 0.2f, 0.3f, 0.26f, kWhite);
    } else {
        // Leaves before Apply, and the texture created above is dropped.
        return nullptr;
    }
    t->Apply();
    return t;
}

}  // namespace brisko
