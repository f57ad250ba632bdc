// The GL backend on a real (software) GL context: every primitive faces the camera from
// every side, render textures are read back to the CPU, and widgets reach the screen.
// The program re-runs itself under Xvfb with Mesa's software renderer.
#include <unistd.h>

#include "RunBrisko.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderers.h"
#include "engine/render/gl/RenderSystem.h"
#include "engine/ui/Widgets.h"

using namespace brisko;
using namespace brisko::e2e;

namespace {
// Absolute path of this executable, set in main before the tests run, because RanInXvfb starts the
// same program again.
std::string g_self;

// Outside Xvfb: runs this test again inside it and reports its result. Inside: false.
bool RanInXvfb() {
    // The variable marks the inner run. The child inherits it, gets false here and goes on to the
    // test body; without it each run would start another one.
    if (std::getenv("BRISKO_IN_XVFB")) return false;
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    TempFolder data("gl");
    ::setenv("BRISKO_IN_XVFB", "1", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // The filter limits the child to the calling test. The first display number tried comes from
    // the process id: 12345 % 800 is 345, so the search starts at 445, and -a moves on if that one
    // is taken.
    RunResult r = RunProgram("/usr/bin/xvfb-run",
                             {"-n", std::to_string(100 + ::getpid() % 800), "-a", "-s", "-screen 0 640x480x24", g_self,
                              std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                             data.path, std::chrono::seconds(120));
    ::unsetenv("BRISKO_IN_XVFB");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Exit code 0 is not proof enough, since a filter that matches no test also ends with 0; this
    // line shows that one test really ran and passed.
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    // True even when the inner run failed: the failure is already recorded, and the caller must
    // return because there is no display out here.
    return true;
}

// Window, GL renderer and world for one test. A constructor cannot use the ASSERT macros, so
// without a window it records a failure and leaves gl empty, and each test asserts gl before using
// it.
struct GlRig {
    std::unique_ptr<Window> window;
    std::unique_ptr<GlRenderer> gl;
    World world;
    GlRig() {
        std::string error;
        WindowOptions o;
        // The same 320 by 240 is passed to RenderWorld and ReadFramebuffer below, so change them
        // together.
        o.width = 320, o.height = 240, o.vsync = false;
        window = Window::Create(o, error);
        if (!window) {
            ADD_FAILURE() << error;
            return;
        }
        gl = std::make_unique<GlRenderer>();
        if (!gl->Init(error)) ADD_FAILURE() << error;
    }
    ~GlRig() { gl.reset(); }  // GL objects go before the context
};

// Reads the texture's CPU copy, so RenderWorld must have run first for the pixel to mean anything.
Color32 At(const RenderTexture& rt, int x, int y) { return rt.image().GetPixel(x, y); }
}  // namespace

TEST(RenderGl, EveryPrimitiveShowsItsOutsideFromEverySide) {
    if (RanInXvfb()) return;
    GlRig rig;
    ASSERT_TRUE(rig.gl);
    RegisterRenderTypes();
    auto* camGo = rig.world.CreateGameObject("Cam");
    auto* cam = camGo->AddComponent<Camera>();
    // Each colour has one meaning: blue is background, red is the shape and green is the core
    // inside it, so a wrong pixel tells what was seen instead.
    cam->backgroundColor = {0, 0, 1, 1};
    cam->targetTexture = std::make_shared<RenderTexture>(64, 64);
    auto* shape = rig.world.CreateGameObject("Shape");
    auto* filter = shape->AddComponent<MeshFilter>();
    auto* renderer = shape->AddComponent<MeshRenderer>();
    auto red = std::make_shared<Material>("Unlit");
    red->SetColor("_Color", Color::red());
    renderer->SetSharedMaterial(red);
    // A green core inside the shape: it shows only if the shape's near side were culled.
    auto* core = rig.world.CreateGameObject("Core");
    core->AddComponent<MeshFilter>()->SetMesh(Mesh::Box({0.3f, 0.3f, 0.3f}));
    auto green = std::make_shared<Material>("Unlit");
    green->SetColor("_Color", Color::green());
    core->AddComponent<MeshRenderer>()->SetSharedMaterial(green);
    // The views from above and below are shifted by 0.01 in z. Looking exactly along the up axis
    // would leave LookAt without a defined sideways direction.
    const Vector3 sides[] = {{0, 0, -4}, {0, 0, 4}, {4, 0, 0}, {-4, 0, 0}, {0, 4, 0.01f}, {0, -4, 0.01f}};
    for (const char* prim : {"box", "sphere", "capsule", "cylinder"}) {
        filter->primitive = prim;
        // Cleared together with each new name, so that no mesh from the previous round stays in
        // the filter.
        filter->SetMesh(nullptr);
        for (Vector3 from : sides) {
            camGo->transform().SetPosition(from);
            camGo->transform().LookAt(Vector3::zero());
            rig.gl->RenderWorld(rig.world, 320, 240);
            // Pixel (32, 32) is the centre of the 64 by 64 texture, where the camera aims at the
            // shape; (1, 1) lies outside its outline.
            Color32 mid = At(*cam->targetTexture, 32, 32), corner = At(*cam->targetTexture, 1, 1);
            // Faces wound the wrong way would show the core or the background through the shape.
            EXPECT_EQ(mid, (Color32{255, 0, 0, 255})) << prim << " from " << from.x << "," << from.y << "," << from.z;
            // Without this check a picture filled with red would pass too.
            EXPECT_EQ(corner, (Color32{0, 0, 255, 255})) << prim;
        }
    }
    EXPECT_GT(cam->targetTexture->framesDrawn, 0u);
}

TEST(RenderGl, RenderTexturesAreReadBackAndLitShadingFollowsTheLight) {
    if (RanInXvfb()) return;
    GlRig rig;
    ASSERT_TRUE(rig.gl);
    auto* camGo = rig.world.CreateGameObject("Cam");
    auto* cam = camGo->AddComponent<Camera>();
    cam->backgroundColor = {0, 0, 0, 1};
    cam->targetTexture = std::make_shared<RenderTexture>(32, 32);
    // The camera is not rotated and looks along +z, so it sees the side of the wall that faces -z.
    // Light travelling along +z strikes that side, and light along -z strikes the far one.
    camGo->transform().SetPosition({0, 0, -3});
    auto* sunGo = rig.world.CreateGameObject("Sun");
    sunGo->AddComponent<Light>()->intensity = 1.0f;
    auto* settings = rig.world.CreateGameObject("Look")->AddComponent<RenderSettings>();
    // Fog would mix its own colour into the pixel. With it off, only the light and the ambient
    // term count: 0.1 of 255 is about 25, between the bounds of 10 and 40 used below.
    settings->fog = false;
    settings->ambientLight = {0.1f, 0.1f, 0.1f, 1};
    auto* plane = rig.world.CreateGameObject("Wall");
    plane->AddComponent<MeshFilter>()->SetMesh(Mesh::Box({4, 4, 0.1f}));
    auto white = std::make_shared<Material>("Lit");
    white->SetColor("_Color", Color::white());
    plane->AddComponent<MeshRenderer>()->SetSharedMaterial(white);

    // Light shining straight at the lit face, then from behind it.
    sunGo->transform().SetRotation(Quaternion::LookRotation({0, 0, 1}));
    rig.gl->RenderWorld(rig.world, 320, 240);
    // Kept by value, because the second render overwrites the texture.
    Color32 lit = At(*cam->targetTexture, 16, 16);
    sunGo->transform().SetRotation(Quaternion::LookRotation({0, 0, -1}));
    rig.gl->RenderWorld(rig.world, 320, 240);
    Color32 dark = At(*cam->targetTexture, 16, 16);
    EXPECT_GT(lit.r, 200);
    EXPECT_LT(dark.r, 40);  // ambient only
    EXPECT_GT(dark.r, 10);
    auto copy = cam->targetTexture->ReadPixels();
    EXPECT_EQ(copy->GetPixel(16, 16), dark);
    // One for each RenderWorld call; reading the pixels back does not count as drawing.
    EXPECT_EQ(cam->targetTexture->framesDrawn, 2u);
}

TEST(RenderGl, WidgetsAndTextReachTheScreen) {
    if (RanInXvfb()) return;
    GlRig rig;
    ASSERT_TRUE(rig.gl);
    UiRenderer ui;
    std::string error;
    ASSERT_TRUE(ui.Init(error)) << error;
    auto* canvas = rig.world.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    auto* panel = rig.world.CreateGameObject("Panel", &canvas->transform());
    auto* rt = panel->AddComponent<RectTransform>();
    // With a zero sizeDelta the rectangle is exactly its anchor area: x from 0 to 160 of 320 here,
    // and from 160 to 320 for the label.
    rt->anchorMin = {0, 0}, rt->anchorMax = {0.5f, 1}, rt->sizeDelta = {0, 0};
    panel->AddComponent<Image>()->color = Color::green();
    auto* label = rig.world.CreateGameObject("Label", &canvas->transform());
    auto* lrt = label->AddComponent<RectTransform>();
    lrt->anchorMin = {0.5f, 0}, lrt->anchorMax = {1, 1}, lrt->sizeDelta = {0, 0};
    auto* text = label->AddComponent<Text>();
    // Covers bold, a colour tag that overrides the label's white for one word, and letters outside
    // ASCII.
    text->text = "<b>Привет</b> <color=red>мир</color>";
    text->fontSize = 120;
    text->color = Color::white();

    // The order matters: the world pass clears the frame, the widgets are drawn over it, and only
    // then is the framebuffer read.
    rig.gl->RenderWorld(rig.world, 320, 240);  // no camera: cleared to black
    ui.Render(rig.world, 320, 240, 1.0f / 60.0f);
    RgbaImage img = rig.gl->ReadFramebuffer(320, 240);
    // Four bytes per pixel, row by row: px(40, 120) starts at byte (120 * 320 + 40) * 4 = 153760.
    auto px = [&](int x, int y) { return &img.pixels[(size_t(y) * 320 + x) * 4]; };
    EXPECT_EQ(px(40, 120)[1], 255);  // the left half is the green panel
    EXPECT_EQ(px(40, 120)[0], 0);
    int white = 0, red = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 160; x < 320; ++x) {
            auto* p = px(x, y);
            // The thresholds leave a gap, so blended pixels at the edges of glyphs may fall into
            // neither count.
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++red;
        }
    EXPECT_GT(white, 50);  // Cyrillic glyphs drawn, not missing-glyph boxes only
    EXPECT_GT(red, 20);    // the coloured run
    // The panel's image and the label's text; the canvas itself is not counted.
    EXPECT_EQ(ui.widgetsDrawn(), 2);
}

int main(int argc, char** argv) {
    // Resolves the link to a full path, since argv[0] may be a bare or relative name that xvfb-run
    // could not start reliably.
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    ::testing::InitGoogleTest(&argc, argv);
    // Outside Xvfb each test only starts its inner run, so main is entered once more for every
    // test.
    return RUN_ALL_TESTS();
}
