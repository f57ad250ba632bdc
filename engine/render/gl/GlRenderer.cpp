/*
 * Draws a world through OpenGL: cameras with a target texture go first, each into its own
 * framebuffer whose image is read back to the CPU, then one camera draws to the window. Meshes,
 * textures and targets have GPU copies in maps keyed by the address of the CPU object, and a
 * version number decides when mesh or pixel data is sent again. Within a camera, opaque meshes
 * come first, then transparent ones, then lines and particles in one batch. Init has to succeed
 * with a GL context current before a frame is drawn, because all drawing shares its program,
 * dynamic buffer and white texture.
 */
#include "engine/render/gl/GlRenderer.h"

#include "engine/render/gl/GlApi.h"

#include <algorithm>
#include <cstring>

#include "engine/core/DrawPoses.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "engine/render/Texture.h"

namespace brisko {

namespace {

// With uWave at 1 only the world x and z of a grid point count; its height comes from the waves. A
// wave of length 10 and steepness 0.5 has k = 0.628 and height 0.5 / 0.628 = 0.8, and adds a third
// of that. A length of 0 adds nothing, yet the sum is still divided by three. The normal is the
// cross product of two steps of 0.25, turned upwards if needed.
const char* kVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
// The wave surface: three Gerstner waves averaged over a calm plane at uWaveY, evaluated
// at the world point of the flat grid (the same sum the game evaluates for floating things).
uniform int uWave;
uniform vec4 uWaveA;  // direction x, direction z, steepness, wavelength
uniform vec4 uWaveB;
uniform vec4 uWaveC;
uniform vec3 uWaveSpeed;
uniform float uWaveTime;
uniform float uWaveY;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
vec3 Gerstner(vec2 p, vec4 w, float speed) {
    if (w.w <= 0.0) return vec3(0.0);
    float k = 6.2831855 / w.w;
    vec2 d = length(w.xy) > 0.00001 ? normalize(w.xy) : vec2(0.0);
    float f = k * (dot(d, p) - speed * uWaveTime);
    float a = w.z / k;
    return vec3(d.x * a * cos(f), a * sin(f), d.y * a * cos(f));
}
vec3 Water(vec2 p) {
    vec3 o = (Gerstner(p, uWaveA, uWaveSpeed.x) + Gerstner(p, uWaveB, uWaveSpeed.y) + Gerstner(p, uWaveC, uWaveSpeed.z)) / 3.0;
    return vec3(p.x + o.x, uWaveY + o.y, p.y + o.z);
}
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vNormal = uNormalMat * aNormal;
    if (uWave == 1) {
        vec3 c = Water(w.xz);
        vec3 dx = Water(w.xz + vec2(0.25, 0.0)) - c;
        vec3 dz = Water(w.xz + vec2(0.0, 0.25)) - c;
        vec3 n = normalize(cross(dz, dx));
        vNormal = n.y < 0.0 ? -n : n;
        w = vec4(c, 1.0);
    }
    vWorld = w.xyz;
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";

// Modes: 0 lit, 1 unlit, 2 character (region mask in the vertex colour), 3 vertex colour,
// 4 ocean (lit waves, sky glint by "_WaterProjectionPower", darker with "_Deep", cut above
// the "_CutPosition"/"_WaterNormal" plane), 5 under water (a tint that thickens with "_Deep").
const char* kFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 oColor;
uniform int uMode;
uniform vec4 uColor;
uniform int uHasTex;
uniform sampler2D uTex;
uniform int uUseVertexColor;
uniform vec4 uBody;
uniform vec4 uTshirt;
uniform vec4 uPants;
uniform vec4 uShoes;
uniform int uHasFace;
uniform sampler2D uFace;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uDeep;
uniform float uProjection;
uniform vec4 uCutPosition;
uniform vec4 uCutNormal;
void main() {
    vec4 c;
    if (uMode == 4 && dot(uCutNormal.xyz, uCutNormal.xyz) > 0.0 &&
        dot(vWorld - uCutPosition.xyz, uCutNormal.xyz) > 0.0) discard;
    if (uMode == 3) {
        c = vColor;
    } else if (uMode == 2) {
        vec3 b = uBody.rgb;
        b = mix(b, uTshirt.rgb, vColor.r);
        b = mix(b, uPants.rgb, vColor.g);
        b = mix(b, uShoes.rgb, vColor.b);
        if (uHasFace == 1 && vColor.a > 0.5) {
            vec4 f = texture(uFace, vUv);
            b = mix(b, f.rgb, f.a);
        }
        c = vec4(b, 1.0);
    } else {
        c = uColor;
        if (uHasTex == 1) c *= texture(uTex, vUv);
        if (uUseVertexColor == 1) c *= vColor;
    }
    if (uMode == 0 || uMode == 2 || uMode == 4) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float d = max(dot(n, -uLightDir), 0.0);
        c.rgb *= uAmbient + uLightColor * d;
        if (uMode == 4) {
            vec3 v = normalize(uCameraPos - vWorld);
            float fres = pow(1.0 - max(dot(n, v), 0.0), 4.0);
            vec3 h = normalize(v - uLightDir);
            float glint = pow(max(dot(n, h), 0.0), 80.0);
            c.rgb = mix(c.rgb, uFogColor, fres * 0.6 * uProjection) + uLightColor * glint * 0.6 * uProjection;
            c.rgb = mix(c.rgb, vec3(0.02, 0.12, 0.2), uDeep);
            c.a = mix(c.a, 1.0, fres * 0.5);
        }
    }
    if (uMode == 5) c.a = mix(c.a, 0.92, uDeep);
    if (uFog == 1) {
        float dist = length(vWorld - uCameraPos);
        float f = clamp((dist - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
        c.rgb = mix(c.rgb, uFogColor, f);
    }
    oColor = c;
}
)";

// Counted in floats, so one vertex is 48 bytes. SetupAttributes, PushVertex and the loop in Upload
// must agree on this order and size.
constexpr int kStride = 12;  // position 3, normal 3, uv 2, colour 4

// Returns the shader for the caller to delete, or 0 with the log in error and nothing left to
// free.
unsigned Compile(GLenum kind, const char* src, std::string& error) {
    unsigned s = glCreateShader(kind);
    // The header goes first because GLSL wants #version ahead of all other code; the shader texts
    // above carry none.
    const char* parts[] = {kGlslHeader, src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    int ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Writes the vertex layout into the bound vertex array and ties it to the buffer bound to
// GL_ARRAY_BUFFER at that moment, so both must be bound before the call. The byte offsets are 0,
// 12, 24 and 32.
void SetupAttributes() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride * 4, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride * 4, reinterpret_cast<void*>(3 * 4));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride * 4, reinterpret_cast<void*>(6 * 4));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, kStride * 4, reinterpret_cast<void*>(8 * 4));
}

// The normal (0, 1, 0) and the zero uv are filler to keep the stride: mode 3, which draws these
// vertices, takes just the colour.
void PushVertex(std::vector<float>& v, Vector3 p, Color c) {
    v.insert(v.end(), {p.x, p.y, p.z, 0, 1, 0, 0, 0, c.r, c.g, c.b, c.a});
}

}  // namespace

// Owns its GL objects, so it must be destroyed while the context is current. The weak source does
// not keep the mesh alive, and it shows when another mesh has taken the same address.
struct GlRenderer::GpuMesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
    int indexCount = 0;
    uint64_t version = 0;
    bool hasColors = false;
    std::weak_ptr<Mesh> source;
    uint64_t lastUsed = 0;
    ~GpuMesh() {
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ebo);
        glDeleteVertexArrays(1, &vao);
    }
};

// Version 0 lies below the 1 a Texture2D starts with, so a fresh entry gets its pixels on the
// first TextureFor call.
struct GlRenderer::GpuTexture {
    unsigned id = 0;
    uint64_t version = 0;
    std::weak_ptr<Texture2D> source;
    uint64_t lastUsed = 0;
    ~GpuTexture() { glDeleteTextures(1, &id); }
};

// The framebuffer with its colour and depth storage. Width and height are the size that storage
// was allocated with, which RenderWorld compares with the texture's present size.
struct GlRenderer::GpuTarget {
    unsigned fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    std::weak_ptr<RenderTexture> source;
    uint64_t lastUsed = 0;
    ~GpuTarget() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        glDeleteRenderbuffers(1, &depth);
    }
};

// Defined here, where the nested GPU types are complete, since the maps hold unique_ptr to them.
// GL work waits for Init.
GlRenderer::GlRenderer() = default;

// Needs the context current, as clearing the maps runs the GL deletes of their entries. The checks
// on the names let it run after an Init that stopped halfway.
GlRenderer::~GlRenderer() {
    _meshes.clear();
    _textures.clear();
    _targets.clear();
    if (_program) glDeleteProgram(_program);
    if (_dynVbo) glDeleteBuffers(1, &_dynVbo);
    if (_dynVao) glDeleteVertexArrays(1, &_dynVao);
    if (_whiteTex) glDeleteTextures(1, &_whiteTex);
}

// On failure returns false with the reason in error. A program that did not link stays in _program
// until the destructor deletes it.
bool GlRenderer::Init(std::string& error) {
    unsigned vs = Compile(GL_VERTEX_SHADER, kVertex, error);
    if (!vs) return false;
    unsigned fs = Compile(GL_FRAGMENT_SHADER, kFragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    _program = glCreateProgram();
    glAttachShader(_program, vs);
    glAttachShader(_program, fs);
    glLinkProgram(_program);
    // An attached shader is just marked here; GL frees it together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    int ok = 0;
    glGetProgramiv(_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(_program, sizeof log, nullptr, log);
        error = std::string("shader link: ") + log;
        return false;
    }
    glGenVertexArrays(1, &_dynVao);
    glGenBuffers(1, &_dynVbo);
    // The vertex array and the buffer are bound before SetupAttributes so that the layout is
    // stored for DrawDynamic, which then has to bind and fill but not describe the data again.
    glBindVertexArray(_dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, _dynVbo);
    SetupAttributes();
    glBindVertexArray(0);
    // All four bytes are 255, so the texel is opaque white whatever the byte order. Multiplying by
    // it changes no colour.
    uint32_t white = 0xffffffffu;
    glGenTextures(1, &_whiteTex);
    glBindTexture(GL_TEXTURE_2D, _whiteTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

// Remembers each location by name, including the -1 GL gives for a uniform the program does not
// use; GL ignores writes to -1. The cached values hold for one linked program, so linking again
// would require clearing them.
int GlRenderer::U(const char* name) {
    auto it = _uniforms.find(name);
    if (it != _uniforms.end()) return it->second;
    int loc = glGetUniformLocation(_program, name);
    _uniforms.emplace(name, loc);
    return loc;
}

// Gives the GPU copy of a mesh, made or refreshed as needed, or null for a missing, empty or
// invalid mesh, which DrawCamera then skips. The map keeps ownership of the result.
GlRenderer::GpuMesh* GlRenderer::Upload(const std::shared_ptr<Mesh>& mesh) {
    if (!mesh || mesh->vertices.empty() || !mesh->IsValid()) return nullptr;
    auto& slot = _meshes[mesh.get()];
    if (slot && slot->source.lock() != mesh) slot.reset();  // a new mesh at a reused address
    if (!slot) {
        slot = std::make_unique<GpuMesh>();
        slot->source = mesh;
        glGenVertexArrays(1, &slot->vao);
        glGenBuffers(1, &slot->vbo);
        glGenBuffers(1, &slot->ebo);
        glBindVertexArray(slot->vao);
        glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
        // The index buffer binding is part of the vertex array's state, so it is made while the
        // array is bound; drawing later needs the array alone.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot->ebo);
        SetupAttributes();
        glBindVertexArray(0);
    }
    slot->lastUsed = _frame;
    // Compares for inequality, so any change of version sends the whole mesh again, vertices and
    // indices.
    if (slot->version != mesh->version()) {
        size_t n = mesh->vertices.size();
        std::vector<float> data;
        data.reserve(n * kStride);
        // Arrays shorter than the vertices are filled up: normal up, uv zero, colour white. With
        // 10 vertices and 4 colours, vertices 4 to 9 become white. The result is 120 floats, or
        // 480 bytes.
        for (size_t i = 0; i < n; ++i) {
            Vector3 p = mesh->vertices[i];
            Vector3 nn = i < mesh->normals.size() ? mesh->normals[i] : Vector3::up();
            Vector2 uv = i < mesh->uv.size() ? mesh->uv[i] : Vector2{};
            Color c = i < mesh->colors.size() ? mesh->colors[i] : Color::white();
            data.insert(data.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
        }
        glBindVertexArray(slot->vao);
        glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * 4), data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot->ebo);
        // Indices are sent as 4 bytes each, matching GL_UNSIGNED_INT in the draw call.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->triangles.size() * 4), mesh->triangles.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
        slot->indexCount = int(mesh->triangles.size());
        // Tells DrawCamera whether the colour stream holds real data or just the white filler.
        slot->hasColors = !mesh->colors.empty();
        slot->version = mesh->version();
    }
    return slot.get();
}

// Returns a texture name for the caller to bind, the white texel for null. Creating or uploading
// binds to the active texture unit, so the caller selects its unit first.
unsigned GlRenderer::TextureFor(const std::shared_ptr<Texture2D>& tex) {
    if (!tex) return _whiteTex;
    auto& slot = _textures[tex.get()];
    if (slot && slot->source.lock() != tex) slot.reset();
    if (!slot) {
        slot = std::make_unique<GpuTexture>();
        slot->source = tex;
        glGenTextures(1, &slot->id);
        glBindTexture(GL_TEXTURE_2D, slot->id);
        // GL's default minifying filter reads mipmaps, and with level 0 alone uploaded the texture
        // would be incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    slot->lastUsed = _frame;
    if (slot->version != tex->version()) {
        glBindTexture(GL_TEXTURE_2D, slot->id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Color32 holds r, g, b, a as bytes in the order GL_RGBA expects, and row 0 is the bottom
        // row for both sides, so the pixels go up unchanged. The texture's format() plays no part.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width(), tex->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     tex->pixels().data());
        slot->version = tex->version();
    }
    return slot->id;
}

// Erasing an entry deletes its GL objects, so the context must be current. Empty slots go too.
void GlRenderer::Collect() {
    // Drop GPU copies of meshes and textures nobody holds any more.
    std::erase_if(_meshes, [](auto& kv) { return !kv.second || kv.second->source.expired(); });
    std::erase_if(_textures, [](auto& kv) { return !kv.second || kv.second->source.expired(); });
    std::erase_if(_targets, [](auto& kv) { return !kv.second || kv.second->source.expired(); });
}

// Width and height are the window's drawable size; target cameras use the size of their texture.
// The stats are reset once here and so add up over all cameras of the frame.
void GlRenderer::RenderWorld(World& world, int width, int height) {
    ++_frame;
    _stats = {};
    // At 60 frames a second this runs every two seconds. It comes before any drawing, so mesh
    // pointers collected by DrawCamera are not freed while in use.
    if (_frame % 120 == 0) Collect();
    auto cameras = world.FindObjectsOfType<Camera>();
    // The stable sort keeps cameras of equal depth in the order they were found.
    std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    for (auto* cam : cameras) {
        auto rt = cam->targetTexture;
        if (!rt) continue;
        auto& t = _targets[rt.get()];
        // A target is rebuilt when its address now belongs to another texture or its size changed,
        // since the storage has a fixed size.
        if (t && (t->source.lock() != rt || t->width != rt->width() || t->height != rt->height())) t.reset();
        if (!t) {
            t = std::make_unique<GpuTarget>();
            t->source = rt;
            t->width = rt->width();
            t->height = rt->height();
            glGenTextures(1, &t->color);
            glBindTexture(GL_TEXTURE_2D, t->color);
            // The null pointer allocates storage without content; the clear in DrawCamera gives it
            // its first defined pixels.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glGenRenderbuffers(1, &t->depth);
            glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, t->width, t->height);
            glGenFramebuffers(1, &t->fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->color, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->depth);
        }
        // DrawCamera draws into whichever framebuffer is bound, so this has to come before it. The
        // read below uses the same binding.
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        DrawCamera(world, *cam, t->width, t->height);
        // Read back so game code sees the finished image on the CPU.
        std::vector<Color32> px(size_t(t->width) * t->height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Waits until the GPU has finished the image, which costs time for each target camera.
        // Rows arrive bottom first, as Texture2D stores them, so no flip is needed here.
        glReadPixels(0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        rt->image().SetPixels(std::move(px));
        // Raises the version so that an earlier GPU copy of this image counts as out of date.
        rt->image().Apply();
        ++rt->framesDrawn;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Camera* main = Camera::Main(world);
    // A main camera with a target was already drawn above, so the window falls back to another
    // one. The loop keeps the last match in depth order: of cameras without target at depths 0, 1
    // and 5, the one at 5 is drawn.
    if (main && main->targetTexture) main = nullptr;
    if (!main)
        for (auto* c : cameras)
            if (!c->targetTexture) main = c;
    if (main) {
        DrawCamera(world, *main, width, height);
    } else {
        // With no camera for the window, it is cleared to black so that old content does not stay.
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

// Expects the right framebuffer bound and sets the rest of the state it needs. It ends with
// blending off, depth writes on and no program in use.
void GlRenderer::DrawCamera(World& world, Camera& cam, int width, int height) {
    glViewport(0, 0, width, height);
    Color sky = cam.backgroundColor;
    glClearColor(sky.r, sky.g, sky.b, 1);
    glClearDepthf(1.0f);
    // A depth clear works only while depth writes are on, and the mask is set after this line.
    // That is why each step below that turns writes off turns them on again.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a mesh drawn again with its next material shows over the earlier
    // pass.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // front faces are clockwise as seen by the camera
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    Matrix4x4 view = cam.WorldToCameraMatrix();
    // The cast avoids integer division: 800 by 600 gives 1.33, not 1. A height of 0 falls back to
    // 1.
    Matrix4x4 proj = cam.ProjectionMatrix(height > 0 ? float(width) / height : 1.0f);
    Matrix4x4 viewProj = proj * view;
    Vector3 camPos = cam.transform().position();

    glUseProgram(_program);
    glUniformMatrix4fv(U("uViewProj"), 1, GL_FALSE, viewProj.m);
    // Used when the world has no Light. The vector runs from the light towards the scene, and the
    // shader negates it.
    Vector3 lightDir = Vector3{0.35f, -1.0f, 0.45f}.normalized();
    Color lightColor{1, 0.96f, 0.9f, 1};
    if (auto* light = world.FindObjectOfType<Light>()) {
        lightDir = light->transform().forward().normalized();
        lightColor = light->color;
        lightColor.r *= light->intensity, lightColor.g *= light->intensity, lightColor.b *= light->intensity;
    }
    RenderSettings defaults;
    RenderSettings* rs = RenderSettings::Current(world);
    const RenderSettings& s = rs ? *rs : defaults;
    glUniform3f(U("uLightDir"), lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(U("uLightColor"), lightColor.r, lightColor.g, lightColor.b);
    glUniform3f(U("uAmbient"), s.ambientLight.r, s.ambientLight.g, s.ambientLight.b);
    glUniform3f(U("uCameraPos"), camPos.x, camPos.y, camPos.z);
    glUniform1i(U("uFog"), s.fog ? 1 : 0);
    glUniform3f(U("uFogColor"), s.fogColor.r, s.fogColor.g, s.fogColor.b);
    // Fog is complete at the far plane at the latest, so things fade out before they are clipped.
    // With fog to 2000 and a far plane of 1000, the range ends at 1000.
    glUniform2f(U("uFogRange"), s.fogStartDistance, std::min(s.fogEndDistance, cam.farClipPlane));
    glUniform1i(U("uTex"), 0);
    glUniform1i(U("uFace"), 1);

    // The mesh pointer is borrowed from _meshes, while the material is shared so that it lives
    // until its item is drawn.
    struct Item {
        GpuMesh* mesh;
        Matrix4x4 model;
        std::shared_ptr<Material> material;
        bool transparent;
    };
    std::vector<Item> items;
    DrawPoseSystem* drawPoses = DrawPoseSystem::Of(world);
    for (auto* r : world.FindObjectsOfType<MeshRenderer>()) {
        auto* filter = r->GetComponent<MeshFilter>();
        if (!filter) continue;
        GpuMesh* gm = Upload(filter->mesh());
        if (!gm) continue;
        Matrix4x4 model = r->transform().localToWorldMatrix();
        // Multiplied from the left, the correction acts in world space, after the object's own
        // transform.
        if (Matrix4x4 c; drawPoses && drawPoses->Correction(r->transform(), c)) model = c * model;
        auto& mats = r->sharedMaterials();
        // A renderer without materials still draws once, as an opaque white lit mesh.
        if (mats.empty()) {
            items.push_back({gm, model, nullptr, false});
            continue;
        }
        for (auto& shared : mats) {
            const std::shared_ptr<Material> m = r->propertyBlock().AppliedTo(shared);
            // Only the main colour's alpha decides: 0.5 is blended, 0.9995 counts as opaque, and
            // see-through texels do not matter. Characters stay opaque because their shader mode
            // outputs alpha 1.
            bool transparent = m && m->shader != "Character" && m->MainColor().a < 0.999f;
            items.push_back({gm, model, m, transparent});
        }
    }
    // Transparent meshes must follow the opaque ones to blend over them. Within each group the
    // order is kept, so the materials of one mesh stay in sequence.
    std::stable_partition(items.begin(), items.end(), [](const Item& i) { return !i.transparent; });
    for (auto& it : items) {
        const Material* m = it.material.get();
        std::string shader = m ? m->shader : "Lit";
        // The numbers must match the modes of the fragment shader; 3 is kept for lines and
        // particles. Unknown names and a missing material give 0, so in modes 2, 4 and 5 m is not
        // null.
        int mode = shader == "Unlit" ? 1 : shader == "Character" ? 2 : shader == "Ocean" ? 4 : shader == "Underwater" ? 5 : 0;
        glUniform1i(U("uWave"), mode == 4 ? 1 : 0);
        if (mode == 4 || mode == 5) {
            auto vec = [&](const char* u, const char* p) {
                Vector4 v = m->GetVector(p);
                glUniform4f(U(u), v.x, v.y, v.z, v.w);
            };
            vec("uWaveA", "_WaveA");
            vec("uWaveB", "_WaveB");
            vec("uWaveC", "_WaveC");
            vec("uCutPosition", "_CutPosition");
            vec("uCutNormal", "_WaterNormal");
            Vector4 sp = m->GetVector("_WaveSpeed");
            glUniform3f(U("uWaveSpeed"), sp.x, sp.y, sp.z);
            // The clock writes "_WavesTime" now and then; between writes the waves run on
            // with the world's clock from the moment of the write.
            const float since = static_cast<float>(world.time().time) - m->GetFloat("_WavesTimeAt");
            // With 12 written at world time 30, the waves stand at 12.5 when the clock shows 30.5.
            // The max keeps them from running backwards if the noted moment lies ahead of the
            // clock.
            glUniform1f(U("uWaveTime"), m->GetFloat("_WavesTime") + std::max(since, 0.0f));
            glUniform1f(U("uWaveY"), m->GetFloat("_WavesOffcetY"));
            glUniform1f(U("uDeep"), m->GetFloat("_Deep"));
            glUniform1f(U("uProjection"), m->GetFloat("_WaterProjectionPower"));
        }
        // Without depth writes a transparent surface does not hide what is drawn after it, while
        // the depth test still hides it behind opaque things.
        if (it.transparent) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        }
        glUniform1i(U("uMode"), mode);
        glUniformMatrix4fv(U("uModel"), 1, GL_FALSE, it.model.m);
        // Normals need the inverse to stay perpendicular under uneven scale: with scale (2, 1, 1)
        // a position's x doubles and a normal's x is halved. The shader restores the length.
        Matrix4x4 inv = it.model.Inverse();
        float nm[9];
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) nm[c * 3 + r] = inv.at(c, r);
        glUniformMatrix3fv(U("uNormalMat"), 1, GL_FALSE, nm);
        Color main = m ? m->MainColor() : Color::white();
        glUniform4f(U("uColor"), main.r, main.g, main.b, main.a);
        auto tex = m ? m->GetTexture("_MainTex") : nullptr;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, TextureFor(tex));
        glUniform1i(U("uHasTex"), tex ? 1 : 0);
        // In mode 2 the vertex colour is a region mask and must not tint. Other materials can opt
        // out with a positive "_IgnoreVertexColor".
        glUniform1i(U("uUseVertexColor"), it.mesh->hasColors && mode != 2 && !(m && m->GetFloat("_IgnoreVertexColor") > 0));
        if (mode == 2) {
            auto set = [&](const char* u, const char* p) {
                Color c = m->GetColor(p);
                glUniform4f(U(u), c.r, c.g, c.b, c.a);
            };
            set("uBody", "_BodyColor");
            set("uTshirt", "_TshirtColor");
            set("uPants", "_PentsColor");
            set("uShoes", "_ShoesColor");
            auto face = m->GetTexture("_FaceMask");
            // Unit 1 is selected before TextureFor, whose upload would otherwise replace the main
            // texture bound to unit 0.
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, TextureFor(face));
            glActiveTexture(GL_TEXTURE0);
            glUniform1i(U("uHasFace"), face ? 1 : 0);
        }
        // The constant stands in for the colour array that is switched off below. White leaves
        // other modes unchanged; zeros give a character the body colour all over and no face.
        if (!it.mesh->hasColors) glVertexAttrib4f(3, mode == 2 ? 0.0f : 1.0f, mode == 2 ? 0.0f : 1.0f,
                                                  mode == 2 ? 0.0f : 1.0f, mode == 2 ? 0.0f : 1.0f);
        glBindVertexArray(it.mesh->vao);
        // This switch is stored in the mesh's vertex array, so it follows the bind and is undone
        // after the draw. Upload does not set it again, and a mesh that gained colours later would
        // otherwise keep using the constant.
        if (!it.mesh->hasColors) glDisableVertexAttribArray(3);
        glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        if (!it.mesh->hasColors) glEnableVertexAttribArray(3);
        ++_stats.drawCalls;
        _stats.triangles += it.mesh->indexCount / 3;
        if (it.transparent) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
    }
    glBindVertexArray(0);

    // Lines and particles: camera-facing strips in world space, vertex colours, blended.
    Matrix4x4 ident;
    // The vertices below are already in world space, so the model matrix is the identity.
    glUniformMatrix4fv(U("uModel"), 1, GL_FALSE, ident.m);
    float nm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    glUniformMatrix3fv(U("uNormalMat"), 1, GL_FALSE, nm);
    glUniform1i(U("uMode"), 3);
    // The last mesh may have been water: its wave displacement would lay the lines on the sea.
    glUniform1i(U("uWave"), 0);
    // The strips can wind either way as seen from the camera, so culling would drop some of them.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    std::vector<float> verts;
    for (auto* line : world.FindObjectsOfType<LineRenderer>()) {
        auto pts = line->WorldPositions();
        // A loop is closed by repeating its first point. With two points that would just draw the
        // same segment back.
        if (line->loop && pts.size() > 2) pts.push_back(pts.front());
        if (pts.size() < 2) continue;
        size_t n = pts.size();
        // Gives half the line's width as a vector across both the line and the view direction.
        // Inner points take the tangent between their two neighbours, so adjoining segments share
        // corners and leave no gap. For widths 0.2 to 0.4 over three points, the middle one gets
        // 0.15 to each side. At least two points are needed, or n - 1 would be zero.
        auto sideAt = [&](size_t i) {
            Vector3 tangent = (pts[std::min(i + 1, n - 1)] - pts[i > 0 ? i - 1 : 0]).normalized();
            Vector3 toCam = (camPos - pts[i]).normalized();
            Vector3 side = Vector3::Cross(tangent, toCam).normalized();
            float t = float(i) / float(n - 1);
            return side * ((line->startWidth + (line->endWidth - line->startWidth) * t) * 0.5f);
        };
        for (size_t i = 0; i + 1 < n; ++i) {
            // Colour and width follow the point's index, not the distance along the line: with 5
            // points, segment 1 runs from 0.25 to 0.5.
            float t0 = float(i) / float(n - 1), t1 = float(i + 1) / float(n - 1);
            Color c0 = Color::Lerp(line->startColor, line->endColor, t0);
            Color c1 = Color::Lerp(line->startColor, line->endColor, t1);
            Vector3 s0 = sideAt(i), s1 = sideAt(i + 1);
            // The corners go round the segment, and the triangles a b c and a c d share its
            // diagonal. That makes 6 vertices, or 72 floats, a segment.
            Vector3 a = pts[i] - s0, b = pts[i] + s0, c = pts[i + 1] + s1, d = pts[i + 1] - s1;
            PushVertex(verts, a, c0), PushVertex(verts, b, c0), PushVertex(verts, c, c1);
            PushVertex(verts, a, c0), PushVertex(verts, c, c1), PushVertex(verts, d, c1);
        }
    }
    // Particles are squares along the camera's own axes, so they lie parallel to the image. A size
    // of 0.5 puts the edges 0.25 from the centre.
    Vector3 right = cam.transform().right(), up = cam.transform().up();
    for (auto* ps : world.FindObjectsOfType<ParticleSystem>()) {
        for (auto& p : ps->particles()) {
            Color c = ps->ColorOf(p);
            Vector3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
            Vector3 a = p.position - r - u, b = p.position - r + u, cc = p.position + r + u, d = p.position + r - u;
            PushVertex(verts, a, c), PushVertex(verts, b, c), PushVertex(verts, cc, c);
            PushVertex(verts, a, c), PushVertex(verts, cc, c), PushVertex(verts, d, c);
        }
    }
    // Depth writes are off so that overlapping strips and particles blend instead of cutting each
    // other out.
    if (!verts.empty()) {
        glDepthMask(GL_FALSE);
        DrawDynamic(verts, false);
        glDepthMask(GL_TRUE);
    }
    glDisable(GL_BLEND);
    glUseProgram(0);
}

// Takes vertices in PushVertex's layout, three to a triangle, and draws them with the program and
// state the caller has set. 72 floats make 6 vertices and 2 triangles.
void GlRenderer::DrawDynamic(const std::vector<float>& vertices, bool) {
    glBindVertexArray(_dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, _dynVbo);
    // Replaces the whole storage on each call, so the buffer fits any amount and the driver need
    // not wait for an earlier draw that still reads the old data.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * 4), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / kStride));
    ++_stats.drawCalls;
    _stats.triangles += int64_t(vertices.size() / kStride / 3);
    glBindVertexArray(0);
}

// Copies the window's image with the top row first. Call it after drawing and before the buffers
// are swapped, as the back buffer's content is undefined after a swap.
RgbaImage GlRenderer::ReadFramebuffer(int width, int height) const {
    RgbaImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(size_t(width) * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    // GL rows start at the bottom; image files start at the top.
    size_t row = size_t(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle. With height 5, rows 0 and 4 and rows 1 and 3
    // change places and row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = img.pixels.data() + size_t(y) * row;
        uint8_t* b = img.pixels.data() + size_t(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    // Blending also changes the alpha in the framebuffer, so it is set to 255 to keep the saved
    // image opaque.
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

}  // namespace brisko
