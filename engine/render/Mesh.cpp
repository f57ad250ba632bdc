/*
 * Builds primitive meshes and derives normals, bounds and validity from the vertex and index
 * lists. Quad, Revolve and Disc append to a mesh and offset their indices by the vertices already
 * in it, so a primitive can be put together from several calls. Quad and Disc write normals along
 * with the vertices, while Revolve leaves them to its caller, which has to fill them before
 * appending anything else. Front faces are clockwise throughout, and RecalculateNormals relies on
 * that to point normals outwards.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

namespace brisko {

// Vertices are matched by index, not position, so two vertices at the same place keep separate
// normals and a hard edge stays hard. One or two leftover indices at the end are ignored.
void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3::zero());
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        // A triangle with an index out of range is left out instead of reading past the list.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Clockwise front faces (left-handed): cross(b - a, c - a) points out of the front.
        Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // The cross product is added unnormalised: its length is twice the triangle's area, which
        // is what gives large faces more weight.
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (auto& n : normals) n = n.normalized();
    MarkChanged();
}

Bounds Mesh::GetBounds() const {
    if (vertices.empty()) return {};
    // Starts from the first vertex, not from zero, so a mesh away from the origin doesn't get a
    // box stretched to include it. An empty mesh gives a zero box.
    Bounds b{vertices[0], vertices[0]};
    for (auto& v : vertices) {
        b.min = Vector3::Min(b.min, v);
        b.max = Vector3::Max(b.max, v);
    }
    return b;
}

// Normals, uv and colours may each be left empty, but a list in use needs one entry per vertex. A
// mesh with no vertices and no triangles passes.
bool Mesh::IsValid() const {
    size_t n = vertices.size();
    if (triangles.size() % 3 != 0) return false;
    if (!normals.empty() && normals.size() != n) return false;
    if (!uv.empty() && uv.size() != n) return false;
    if (!colors.empty() && colors.size() != n) return false;
    return std::all_of(triangles.begin(), triangles.end(), [n](uint32_t i) { return i < n; });
}

namespace {
// Adds a quad a-b-c-d given clockwise as seen from its front.
void Quad(Mesh& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    // Each quad gets four vertices of its own, so neighbouring faces share no normals; a box ends
    // up with 24 vertices and 36 indices.
    auto base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {a, b, c, d});
    m.normals.insert(m.normals.end(), {n, n, n, n});
    m.uv.insert(m.uv.end(), {Vector2{0, 0}, Vector2{0, 1}, Vector2{1, 1}, Vector2{1, 0}});
    m.triangles.insert(m.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void Revolve(Mesh& m, const std::vector<Vector2>& profile, int segments) {
    // profile: (radius, y) from bottom to top; rings of the surface of revolution about y.
    segments = std::max(segments, 3);
    auto base = static_cast<uint32_t>(m.vertices.size());
    for (size_t r = 0; r < profile.size(); ++r) {
        // One vertex more than there are segments: the last repeats the position of the first so
        // that u can run to 1 at the seam instead of jumping back to 0.
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * kPi * s / segments;
            m.vertices.push_back({profile[r].x * std::sin(a), profile[r].y, profile[r].x * std::cos(a)});
            m.uv.push_back({float(s) / segments, profile.size() > 1 ? float(r) / (profile.size() - 1) : 0});
        }
    }
    // Vertices per ring, seam included. With 24 segments a ring has 25, so the vertex above index
    // 3 is index 28.
    uint32_t row = segments + 1;
    for (uint32_t r = 0; r + 1 < profile.size(); ++r)
        for (uint32_t s = 0; s < uint32_t(segments); ++s) {
            uint32_t i0 = base + r * row + s, i1 = i0 + 1, j0 = i0 + row, j1 = j0 + 1;
            // Clockwise seen from outside.
            m.triangles.insert(m.triangles.end(), {i0, j1, j0, i0, i1, j1});
        }
}

void Disc(Mesh& m, float radius, float y, bool up, int segments) {
    auto centre = static_cast<uint32_t>(m.vertices.size());
    Vector3 n = up ? Vector3::up() : Vector3::down();
    m.vertices.push_back({0, y, 0});
    m.normals.push_back(n);
    m.uv.push_back({0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
        float a = 2 * kPi * s / segments;
        m.vertices.push_back({radius * std::sin(a), y, radius * std::cos(a)});
        m.normals.push_back(n);
        m.uv.push_back({0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)});
    }
    // The rim follows the centre vertex and also has segments + 1 entries, so b needs no
    // wrap-around. The winding is swapped for a disc facing down.
    for (uint32_t s = 0; s < uint32_t(segments); ++s) {
        uint32_t a = centre + 1 + s, b = a + 1;
        if (up)
            m.triangles.insert(m.triangles.end(), {centre, a, b});
        else
            m.triangles.insert(m.triangles.end(), {centre, b, a});
    }
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Box(Vector3 size) {
    auto m = std::make_shared<Mesh>();
    Vector3 h = size * 0.5f;
    float x = h.x, y = h.y, z = h.z;
    // Each face clockwise as seen from outside; uv (0,0) at the viewer's lower left.
    Quad(*m, {x, -y, z}, {x, y, z}, {-x, y, z}, {-x, -y, z}, Vector3::forward());
    Quad(*m, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}, {x, -y, -z}, Vector3::back());
    Quad(*m, {x, -y, -z}, {x, y, -z}, {x, y, z}, {x, -y, z}, Vector3::right());
    Quad(*m, {-x, -y, z}, {-x, y, z}, {-x, y, -z}, {-x, -y, -z}, Vector3::left());
    Quad(*m, {-x, y, -z}, {-x, y, z}, {x, y, z}, {x, y, -z}, Vector3::up());
    Quad(*m, {-x, -y, z}, {-x, -y, -z}, {x, -y, -z}, {x, -y, z}, Vector3::down());
    return m;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    auto m = std::make_shared<Mesh>();
    // Two rings are the least that leave a circle between the poles; with one, every profile point
    // would have radius zero.
    rings = std::max(rings, 2);
    std::vector<Vector2> profile;
    for (int r = 0; r <= rings; ++r) {
        float a = -kPi / 2 + kPi * r / rings;
        profile.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    Revolve(*m, profile, segments);
    m->normals.clear();
    // The sphere is centred on the origin, so a vertex's direction from there is its normal.
    for (auto& v : m->vertices) m->normals.push_back(v.normalized());
    return m;
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int rings) {
    auto m = std::make_shared<Mesh>();
    rings = std::max(rings, 2);
    // Half the length of the straight part: height 2 and radius 0.5 give 0.5. A height below twice
    // the radius gives 0, and the shape becomes a sphere of that radius.
    float half = std::max(height * 0.5f - radius, 0.0f);
    std::vector<Vector2> profile;
    std::vector<Vector3> centres;
    for (int r = 0; r <= rings; ++r) {  // lower cap
        float a = -kPi / 2 + (kPi / 2) * r / rings;
        profile.push_back({radius * std::cos(a), -half + radius * std::sin(a)});
        centres.push_back({0, -half, 0});
    }
    // The equator appears in both caps, at -half and at half; the band Revolve puts between those
    // two rings is the straight side.
    for (int r = 0; r <= rings; ++r) {  // upper cap
        float a = (kPi / 2) * r / rings;
        profile.push_back({radius * std::cos(a), half + radius * std::sin(a)});
        centres.push_back({0, half, 0});
    }
    Revolve(*m, profile, segments);
    m->normals.clear();
    // Must match the ring length in Revolve, with the same minimum of 3 segments, because i / row
    // recovers the ring and with it the cap centre the normal points away from.
    int row = std::max(segments, 3) + 1;
    for (size_t i = 0; i < m->vertices.size(); ++i) m->normals.push_back((m->vertices[i] - centres[i / row]).normalized());
    return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    auto m = std::make_shared<Mesh>();
    // Clamped here because Disc has no minimum of its own and its rim has to line up with the
    // side.
    segments = std::max(segments, 3);
    float h = height * 0.5f;
    Revolve(*m, {{radius, -h}, {radius, h}}, segments);
    m->normals.clear();
    // Has to run before the discs are added: it covers every vertex present, and the discs bring
    // their own vertical normals.
    for (auto& v : m->vertices) m->normals.push_back(Vector3{v.x, 0, v.z}.normalized());
    Disc(*m, radius, h, true, segments);
    Disc(*m, radius, -h, false, segments);
    return m;
}

std::shared_ptr<Mesh> Mesh::PlaneGrid(Vector2 size, int cells) {
    auto m = std::make_shared<Mesh>();
    // The upper limit bounds the mesh at 1025 x 1025 vertices; the lower one avoids dividing by
    // zero below.
    cells = std::clamp(cells, 1, 1024);
    uint32_t row = cells + 1;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float u = float(i) / cells, v = float(j) / cells;
            m->vertices.push_back({(u - 0.5f) * size.x, 0, (v - 0.5f) * size.y});
            m->normals.push_back(Vector3::up());
            m->uv.push_back({u, v});
        }
    for (uint32_t j = 0; j < uint32_t(cells); ++j)
        for (uint32_t i = 0; i < uint32_t(cells); ++i) {
            // With 10 cells a row has 11 vertices, so cell i = 2, j = 1 has a = 13 and b = 24,
            // giving triangles 13, 24, 25 and 13, 25, 14.
            uint32_t a = j * row + i, b = a + row;
            // Seen from above (+y) with +z up the screen and +x right: clockwise is a, b, b+1.
            m->triangles.insert(m->triangles.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    return m;
}

}  // namespace brisko
