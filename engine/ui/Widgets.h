// Widget data: rectangles, text, images, buttons, sliders, input fields, group alpha.
// Headless: they hold state and raise events; engine/render draws them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

/// An axis-aligned rectangle in canvas units: x, y of the lower-left corner (y up).
struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool operator==(const UiRect&) const = default;
};

/// Placement on the canvas: anchors and pivot in 0..1 of the parent rectangle, position
/// and size in reference-canvas units (1920x1080).
class RectTransform : public Component {
public:
    RectTransform() { SkipFrameHooks(); }
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{};
    Vector2 sizeDelta{100, 100};
    /// The rectangle inside a parent rectangle: the anchors span a region of the parent,
    /// sizeDelta is added to that region's size, and the pivot sits anchoredPosition away
    /// from the anchors' reference point (the point the pivot picks within the anchor region).
    UiRect RectIn(const UiRect& parent) const;
    /// The rectangle on its canvas: parents with a RectTransform nest, and the nearest
    /// Canvas above (or on this object) gives the root rectangle of its reference size.
    UiRect CanvasRect() const;
    void Fields(FieldVisitor& v) override;
};

/// Marks the root of a widget tree.
class Canvas : public Component {
public:
    /// Share of the window's height at the bottom kept free for a banner; canvases that do
    /// not ignore it lay out above it.
    static inline float reservedBottom = 0.0f;
    Vector2 referenceResolution{1920, 1080};
    int sortingOrder = 0;
    bool ignoreReservedBottom = false;  // the banner's own canvas
    /// Placed in the world at its object (a label over a head) rather than on the screen:
    /// the reference rectangle is centred on the object's projection, facing the viewer,
    /// with one canvas unit being worldUnitsPerPixel metres.
    bool worldSpace = false;
    float worldUnitsPerPixel = 0.01f;
    void Fields(FieldVisitor& v) override;
};

/// Base of everything drawn with a colour.
class Graphic : public Component {
public:
    Graphic() { SkipFrameHooks(); }
    Color color = Color::white();
    bool raycastTarget = true;
    float alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = a; }
    void Fields(FieldVisitor& v) override;
};

enum class TextAlignment { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

/// One stretch of text with the same style, from the rich-text subset.
struct TextRun {
    std::string text;
    bool bold = false;
    std::optional<Color> color;
    std::optional<int> size;
    bool operator==(const TextRun&) const = default;
};

/// Keeps the subset <b>, <color=name|#RRGGBB[AA]>, <size=N> (and <noparse>); any other
/// '<' shows as written. Unclosed tags run to the end.
std::vector<TextRun> ParseRichText(std::string_view text);
/// The text without its tags, as a reader sees it.
std::string PlainText(std::string_view text);
/// Peer text made to show literally: no tag in it takes effect or leaks into what follows.
std::string EscapeRichText(std::string_view text);
/// Colour names of the subset ("red", "cyan", ...).
std::optional<Color> NamedColor(std::string_view name);

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 32;
    bool bold = false;
    bool richText = true;
    TextAlignment alignment = TextAlignment::MiddleCenter;
    void SetText(std::string t) { text = std::move(t); }
    /// What the renderer draws: the parsed runs, or the text as one run with richText off.
    std::vector<TextRun> Runs() const;
    void Fields(FieldVisitor& v) override;
};

enum class ImageType { Simple, Filled };
/// The edge a filled image grows from.
enum class FillOrigin { Left, Right };

class Image : public Graphic {
public:
    std::string sprite;  // id of a sprite drawn in code ("heart", "coin", ...); empty: solid colour
    ImageType type = ImageType::Simple;
    FillOrigin fillOrigin = FillOrigin::Left;
    /// Clamped to 0..1; a value that is not a number leaves the amount as it was.
    void SetFillAmount(float f);
    float fillAmount() const { return _fillAmount; }
    void SetSprite(std::string id) { sprite = std::move(id); }
    void Fields(FieldVisitor& v) override;

private:
    float _fillAmount = 1.0f;
};

/// Whether pointer input reaches the widget: interactable, and no enclosing CanvasGroup
/// turned interaction off.
bool IsInteractableInHierarchy(const Component& widget, bool interactable);

class Button : public Component {
public:
    Event<> onClick;
    bool interactable = true;
    /// A press: raises onClick when interactable and running.
    void Click();
    void SetInteractable(bool value) { interactable = value; }
    /// Whether a press would take effect now (what Click checks).
    bool IsClickable() const;
    void Fields(FieldVisitor& v) override;
};

class Slider : public Component {
public:
    Event<float> onValueChanged;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    float value() const { return _value; }
    /// Clamped to the range (and rounded with wholeNumbers); raises onValueChanged only on change.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    /// Sets the value from 0..1 of the range (as a drag would), with notification.
    void SetNormalizedValue(float t);
    /// Changes the range and brings the value into it (notifying when that moved it).
    void SetRange(float min, float max);
    void SetInteractable(bool value) { interactable = value; }
    void Fields(FieldVisitor& v) override;

private:
    float Constrain(float v) const;
    float _value = 0;
};

class InputField : public Component {
public:
    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;
    int characterLimit = 0;  // 0: none; counted in code points
    bool interactable = true;
    const std::string& text() const { return _text; }
    /// Sets the text (cut to the limit) and raises onValueChanged when it changed.
    void SetText(std::string t);
    void SetTextWithoutNotify(std::string t);
    /// Typing: appends UTF-8 text, as a keyboard would.
    void Type(std::string_view utf8);
    void Backspace();
    /// Focus, as a click into the field.
    void ActivateInputField();
    void DeactivateInputField();
    bool isFocused() const { return _focused; }
    /// Ends editing (enter, or focus lost): raises onEndEdit with the text.
    void EndEdit();
    void SetInteractable(bool value) { interactable = value; }
    void Fields(FieldVisitor& v) override;

protected:
    void OnDisable() override { _focused = false; }

private:
    std::string Limit(std::string t) const;
    std::string _text;
    bool _focused = false;
};

/// A region that reports pointer drags: while the pointer went down on it and moves,
/// onDrag carries the movement of the frame in window pixels (y up).
class DragArea : public Component {
public:
    DragArea() { SkipFrameHooks(); }
    Event<Vector2> onDrag;
    bool interactable = true;
    /// A drag step, as the pointer would make it; skipped when not interactable or running.
    void Drag(Vector2 delta);
    void Fields(FieldVisitor& v) override;
};

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    /// The walk up for GroupAlpha and interaction stops at this group.
    bool ignoreParentGroups = false;
    void SetAlpha(float a);
    void SetInteractable(bool value) { interactable = value; }
    void Fields(FieldVisitor& v) override;
};

/// Product of the alpha of every CanvasGroup from the widget up to the root.
float GroupAlpha(const Component& widget);

/// The button a person could press now on the object of that name: running, on an object
/// active in the hierarchy, interactable, and not faded out entirely. Null when none is.
Button* FindPressableButton(World& world, std::string_view objectName);

/// Registers the widget types with their scene fields' owners and wiring operations.
void RegisterUiTypes();

// Enums in scene documents: a name ("MiddleLeft") or its number.
template <>
struct FieldCodec<TextAlignment> {
    static void Read(const nlohmann::json& j, TextAlignment& v, FieldVisitor&);
    static nlohmann::json Write(const TextAlignment& v, FieldVisitor&);
};
template <>
struct FieldCodec<FillOrigin> {
    static void Read(const nlohmann::json& j, FillOrigin& v, FieldVisitor&);
    static nlohmann::json Write(const FillOrigin& v, FieldVisitor&);
};
template <>
struct FieldCodec<ImageType> {
    static void Read(const nlohmann::json& j, ImageType& v, FieldVisitor&);
    static nlohmann::json Write(const ImageType& v, FieldVisitor&);
};

}  // namespace brisko
