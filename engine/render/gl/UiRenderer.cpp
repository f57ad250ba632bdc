/*
 * Draws a world's widgets as shapes and text on Dear ImGui's background draw list, without opening
 * an ImGui window. Init loads two fonts and starts the GL backend; until it has succeeded, Render
 * returns at once. A frame walks the widgets in draw order, turns the y-up layout rectangle into a
 * y-down box, and adds image, default slider, input field and text in that order, so later
 * additions cover earlier ones. Sprite textures are made on first use and kept until the
 * destructor, which needs the GL context still current.
 */
#include "engine/render/gl/UiRenderer.h"

#include "engine/render/gl/GlApi.h"
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>

#include "engine/render/CanvasLayout.h"
#include "engine/render/ProceduralTextures.h"
#include "engine/render/UiFont.h"
#include "engine/render/WidgetInput.h"
#include "engine/ui/Widgets.h"

namespace brisko {

namespace {
// Pixel size both fonts are loaded at. Draw calls pass their own size, so this does not set the
// size of text on screen.
constexpr float kFontBase = 48.0f;

// The extra alpha multiplies the colour's own before clamping, and adding 0.5 rounds to nearest:
// an opaque colour at alpha 0.5 gives 127.5 + 0.5 = 128.
ImU32 ToIm(Color c, float alpha) {
    auto q = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return IM_COL32(q(c.r), q(c.g), q(c.b), q(c.a * alpha));
}

// Pixel rectangle in ImGui coordinates (y down).
struct ScreenBox {
    float x0, y0, x1, y1;
};
// The rectangle's top edge becomes y0: in a window 1080 high, y 100 with height 50 gives y0 930
// and y1 980.
ScreenBox ToBox(const UiRect& r, float windowHeight) {
    return {r.x, windowHeight - (r.y + r.height), r.x + r.width, windowHeight - r.y};
}

// A word with its trailing spaces, or a line break with empty text and zero width. The width is
// measured with this font and size, so the three must change together.
struct Piece {
    std::string text;
    ImFont* font;
    float size;
    ImU32 color;
    float width;
    bool newline = false;
};
}  // namespace

UiRenderer::UiRenderer() = default;

UiRenderer::~UiRenderer() {
    for (auto& [id, tex] : _sprites) glDeleteTextures(1, &tex);
    // Set only at the end of Init, whose failure paths destroy the context themselves, so it is
    // not destroyed twice.
    if (_ready) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext();
    }
}

bool UiRenderer::Init(std::string& error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The cast below reads the range table as ImWchar, whose width depends on how ImGui is
    // configured; a mismatch must stop the build rather than garble the ranges.
    static_assert(sizeof(ImWchar) == sizeof(UiFont::kRanges[0]));
    const ImWchar* ranges = reinterpret_cast<const ImWchar*>(UiFont::kRanges);
    std::string regular = UiFont::kRegular;
    std::string bold = UiFont::kBold;
    // Checked first because ImGui may assert on a font file it cannot open, which would stop the
    // program instead of returning an error.
    if (!std::filesystem::exists(regular) || !std::filesystem::exists(bold)) {
        error = "DejaVu Sans fonts not found (" + regular + "; package fonts-dejavu-core)";
        ImGui::DestroyContext();
        return false;
    }
    _regular = io.Fonts->AddFontFromFileTTF(regular.c_str(), kFontBase, nullptr, ranges);
    _bold = io.Fonts->AddFontFromFileTTF(bold.c_str(), kFontBase, nullptr, ranges);
    if (!_regular || !_bold) {
        error = "cannot load the DejaVu Sans fonts";
        ImGui::DestroyContext();
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init(kImGuiGlslVersion)) {
        error = "the ImGui OpenGL 3 backend did not start";
        ImGui::DestroyContext();
        return false;
    }
    _ready = true;
    return true;
}

// An id without a sprite is cached as 0 too, so ProceduralTextures is asked once per id, not every
// frame.
unsigned UiRenderer::SpriteTexture(const std::string& id) {
    if (auto it = _sprites.find(id); it != _sprites.end()) return it->second;
    unsigned tex = 0;
    if (auto t = ProceduralTextures::Sprite(id)) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps; without
        // this line the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     t->pixels().data());
    }
    _sprites[id] = tex;  // 0 for an unknown sprite: drawn as a solid colour
    return tex;
}

void UiRenderer::Render(World& world, int width, int height, float dt) {
    if (!_ready) return;
    _drawn = 0;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));
    // ImGui needs a positive time step, so a dt of 0 or less becomes 1/60.
    io.DeltaTime = dt > 0 ? dt : 1.0f / 60.0f;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    Vector2 window{float(width), float(height)};
    float h = float(height);
    auto* widgetInput = world.GetSystem<WidgetInput>();
    Component* held = widgetInput ? widgetInput->pressed() : nullptr;

    for (GameObject* go : WidgetDrawOrder(world)) {
        auto* rt = go->GetComponent<RectTransform>();
        if (!rt) continue;
        UiRect r = CanvasLayout::ScreenRect(*rt, window);
        ScreenBox b = ToBox(r, h);
        const Canvas* canvas = CanvasLayout::CanvasOf(*rt);
        // The scale reaches only the Text font size below; the box is already in window pixels.
        float scale = CanvasLayout::Scale(canvas ? canvas->referenceResolution : Vector2{1920, 1080}, window);
        if (canvas && canvas->worldSpace) {
            Vector2 centre;
            if (!CanvasLayout::WorldPlacement(*canvas, window, centre, scale)) continue;  // behind the camera
        }

        if (auto* img = go->GetComponent<Image>(); img && img->isActiveAndEnabled()) {
            float alpha = GroupAlpha(*img);
            Color tint = img->color;
            // Compares the owning objects, so an Image on a child of the held button keeps its
            // colour.
            if (held && held->gameObject().GetInstanceID() == go->GetInstanceID() && dynamic_cast<Button*>(held))
                tint = {tint.r * 0.78f, tint.g * 0.78f, tint.b * 0.78f, tint.a};  // a button held down
            float f = img->type == ImageType::Filled ? img->fillAmount() : 1.0f;
            // The filled part grows from the left edge, or from the right one.
            const bool fromRight = img->type == ImageType::Filled && img->fillOrigin == FillOrigin::Right;
            // Position and texture range shrink together, so a sprite is cropped, not squeezed.
            // For a box from 100 to 300 at f 0.25, left gives x 100 to 150 and u 0 to 0.25; right
            // gives x 250 to 300 and u 0.75 to 1.
            float x0 = fromRight ? b.x1 - (b.x1 - b.x0) * f : b.x0;
            float x1 = fromRight ? b.x1 : b.x0 + (b.x1 - b.x0) * f;
            float u0 = fromRight ? 1 - f : 0, u1 = fromRight ? 1 : f;
            unsigned tex = img->sprite.empty() ? 0 : SpriteTexture(img->sprite);
            if (f > 0) {
                if (tex)  // texture rows start at the bottom
                    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), {x0, b.y0}, {x1, b.y1},
                                 {u0, 1}, {u1, 0}, ToIm(tint, alpha));
                else
                    dl->AddRectFilled({x0, b.y0}, {x1, b.y1}, ToIm(tint, alpha));
            }
            ++_drawn;
        }
        // The default look is for sliders without an Image of their own to show. A box 40 high
        // gets a bar 20 high, since th is half its thickness, and a knob of radius 18.
        if (auto* s = go->GetComponent<Slider>(); s && s->isActiveAndEnabled() && !go->GetComponentInChildren<Image>()) {
            float alpha = GroupAlpha(*s);
            float cy = (b.y0 + b.y1) * 0.5f, th = std::max((b.y1 - b.y0) * 0.25f, 2.0f);
            float t = s->normalizedValue();
            float hx = b.x0 + (b.x1 - b.x0) * t;
            dl->AddRectFilled({b.x0, cy - th}, {b.x1, cy + th}, ToIm({0.25f, 0.25f, 0.3f, 1}, alpha), th);
            dl->AddRectFilled({b.x0, cy - th}, {hx, cy + th}, ToIm({0.3f, 0.7f, 1.0f, 1}, alpha), th);
            dl->AddCircleFilled({hx, cy}, (b.y1 - b.y0) * 0.45f, ToIm(Color::white(), alpha));
            ++_drawn;
        }
        if (auto* field = go->GetComponent<InputField>(); field && field->isActiveAndEnabled()) {
            float alpha = GroupAlpha(*field);
            float size = std::max((b.y1 - b.y0) * 0.55f, 8.0f);
            ImVec2 at{b.x0 + size * 0.3f, (b.y0 + b.y1 - size) * 0.5f};
            // Cuts long text at the box edge. The matching pop must run, or later widgets would be
            // clipped to this field.
            dl->PushClipRect({b.x0, b.y0}, {b.x1, b.y1}, true);
            dl->AddText(_regular, size, at, ToIm({0.1f, 0.1f, 0.12f, 1}, alpha), field->text().c_str());
            if (field->isFocused()) {
                float w = _regular->CalcTextSizeA(size, FLT_MAX, 0, field->text().c_str()).x;
                dl->AddLine({at.x + w + 2, at.y}, {at.x + w + 2, at.y + size}, ToIm({0.1f, 0.1f, 0.12f, 1}, alpha), 2);
            }
            dl->PopClipRect();
            ++_drawn;
        }
        auto* text = go->GetComponent<Text>();
        // Text comes last in the loop body, so this skips nothing else; a widget kind added below
        // would be missed on objects without Text.
        if (!text || !text->isActiveAndEnabled()) continue;
        ++_drawn;
        float alpha = GroupAlpha(*text);
        // Lay the runs out word by word, wrapping at the rectangle's width.
        std::vector<Piece> pieces;
        for (auto& run : text->Runs()) {
            ImFont* font = (run.bold || text->bold) ? _bold : _regular;
            // Sizes come from scenes and peers' rich text: keep them to what a screen can show.
            float size = std::min(float(run.size.value_or(text->fontSize)) * scale, 2000.0f);
            // Written as a negation so that a NaN size is skipped too. The run's line breaks go
            // with it.
            if (!(size > 0.5f)) continue;
            ImU32 col = ToIm(run.color.value_or(text->color), alpha);
            size_t i = 0;
            const std::string& s = run.text;
            while (i < s.size()) {
                if (s[i] == '\n') {
                    // Keeps the run's size, which gives an otherwise empty line its height.
                    pieces.push_back({"", font, size, col, 0, true});
                    ++i;
                    continue;
                }
                // Takes the word, then the spaces after it: "a  b" splits into "a  " and "b".
                // Leading spaces form a piece of their own, so each pass advances.
                size_t j = i;
                while (j < s.size() && s[j] != ' ' && s[j] != '\n') ++j;
                while (j < s.size() && s[j] == ' ') ++j;
                std::string word = s.substr(i, j - i);
                float w = font->CalcTextSizeA(size, FLT_MAX, 0, word.c_str()).x;
                pieces.push_back({word, font, size, col, w});
                i = j;
            }
        }
        struct Line {
            std::vector<Piece*> items;
            float width = 0, height = 0;
        };
        std::vector<Line> lines(1);
        float maxW = b.x1 - b.x0;
        // Lines hold pointers into pieces, which must not grow from here on.
        for (auto& p : pieces) {
            if (p.newline) {
                if (lines.back().height == 0) lines.back().height = p.size;
                lines.emplace_back();
                continue;
            }
            // The first piece of a line is placed whatever its width, so an overlong word
            // overflows instead of leaving a blank line. With maxW 200 and 150 used, a piece of
            // 50.4 stays and one of 51 wraps.
            if (!lines.back().items.empty() && lines.back().width + p.width > maxW + 0.5f) lines.emplace_back();
            lines.back().items.push_back(&p);
            lines.back().width += p.width;
            lines.back().height = std::max(lines.back().height, p.size);
        }
        float total = 0;
        for (auto& l : lines) total += l.height * 1.15f;
        // Relies on the enum running row by row, left to right: 5 gives col 2 and row 1, the
        // middle right.
        int a = static_cast<int>(text->alignment);
        int col = a % 3, row = a / 3;  // 0 upper / left
        float y = row == 0 ? b.y0 : row == 1 ? (b.y0 + b.y1 - total) * 0.5f : b.y1 - total;
        for (auto& l : lines) {
            float x = col == 0 ? b.x0 : col == 1 ? (b.x0 + b.x1 - l.width) * 0.5f : b.x1 - l.width;
            for (auto* p : l.items) {
                // Runs of one line share a baseline: smaller text sits lower.
                dl->AddText(p->font, p->size, {x, y + (l.height - p->size) * 0.8f}, p->color, p->text.c_str());
                x += p->width;
            }
            y += l.height * 1.15f;
        }
    }
    // Closes the frame begun by NewFrame and builds the draw data, so the code between them must
    // not return early.
    ImGui::Render();
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace brisko
