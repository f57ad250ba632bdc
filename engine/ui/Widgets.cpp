/*
 * Holds the layout, state and events of the UI widgets, and the rich-text parser that turns tagged
 * text into styled runs. Setters constrain a new value, compare it with the stored one where a
 * change event exists, store it and then raise the event. Whether a widget reacts depends on its
 * own flags and, for several of them, on the CanvasGroup components found by walking up its
 * parents. Fields methods tie members to named values in scene documents, and RegisterUiTypes
 * makes the components and their callable methods known by name.
 */
#include "engine/ui/Widgets.h"

#include <array>
#include <cctype>
#include <cmath>

#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/ui/Utf8.h"

namespace brisko {

using nlohmann::json;

// --- rectangles -----------------------------------------------------------------------

UiRect RectTransform::RectIn(const UiRect& parent) const {
    // The anchors pick a region of the parent, and sizeDelta is added to that region's size. With
    // both anchors and the pivot at 0.5, a 200 x 100 sizeDelta in a 1920 x 1080 parent gives the
    // rectangle at (860, 490). With anchors 0 and 1, a sizeDelta of -20 gives a width of 1900.
    Vector2 aMin{parent.x + parent.width * anchorMin.x, parent.y + parent.height * anchorMin.y};
    Vector2 aMax{parent.x + parent.width * anchorMax.x, parent.y + parent.height * anchorMax.y};
    Vector2 size{aMax.x - aMin.x + sizeDelta.x, aMax.y - aMin.y + sizeDelta.y};
    // The pivot's place: its point of the anchor region, moved by anchoredPosition.
    Vector2 at{aMin.x + (aMax.x - aMin.x) * pivot.x + anchoredPosition.x,
               aMin.y + (aMax.y - aMin.y) * pivot.y + anchoredPosition.y};
    return {at.x - size.x * pivot.x, at.y - size.y * pivot.y, size.x, size.y};
}

UiRect RectTransform::CanvasRect() const {
    // Collect the rectangles from here up to the canvas, then apply them from the top.
    std::vector<const RectTransform*> chain;
    // Used as the root when no ancestor has a Canvas.
    UiRect root{0, 0, 1920, 1080};
    for (const Transform* t = &transform(); t; t = t->parent()) {
        GameObject& go = t->gameObject();
        if (auto* canvas = go.GetComponent<Canvas>()) {
            root = {0, 0, canvas->referenceResolution.x, canvas->referenceResolution.y};
            break;  // the canvas object's own rectangle is the whole canvas
        }
        // Objects without a RectTransform are skipped, so their children are laid out in the next
        // rectangle above.
        if (auto* rt = go.GetComponent<RectTransform>()) chain.push_back(rt);
    }
    UiRect r = root;
    // The chain was gathered from the widget upwards, so it is walked backwards: RectIn needs the
    // parent's finished rectangle.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = (*it)->RectIn(r);
    return r;
}

void RectTransform::Fields(FieldVisitor& v) {
    v("anchorMin", anchorMin);
    v("anchorMax", anchorMax);
    v("pivot", pivot);
    v("anchoredPosition", anchoredPosition);
    v("sizeDelta", sizeDelta);
}

void Canvas::Fields(FieldVisitor& v) {
    v("referenceResolution", referenceResolution);
    v("sortingOrder", sortingOrder);
    v("ignoreReservedBottom", ignoreReservedBottom);
    v("worldSpace", worldSpace);
    v("worldUnitsPerPixel", worldUnitsPerPixel);
}

void Graphic::Fields(FieldVisitor& v) {
    v("color", color);
    v("raycastTarget", raycastTarget);
}

// --- rich text --------------------------------------------------------------------------

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The caller must keep at within s.size(), or the unsigned subtraction wraps around.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view prefix) {
    return s.size() - at >= prefix.size() && EqualsNoCase(s.substr(at, prefix.size()), prefix);
}

constexpr std::string_view kNoparseOpen = "<noparse>";
constexpr std::string_view kNoparseClose = "</noparse>";

/// The value of "name=value", without one pair of surrounding double quotes.
std::string_view TagValue(std::string_view tag, size_t nameLength) {
    // nameLength excludes the '=', which the + 1 skips: color="red" with length 5 gives red. A
    // lone quote is kept, since a pair needs two characters.
    std::string_view v = tag.substr(nameLength + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

std::optional<Color> ParseColorValue(std::string_view v) {
    if (!v.empty() && v[0] == '#') {
        Color c;
        if (ParseHtmlColor(v, c)) return c;
        return std::nullopt;
    }
    // A value without '#' is only looked up by name, so bare hex digits are rejected and the tag
    // shows as text.
    return NamedColor(v);
}

std::optional<int> ParseSizeValue(std::string_view v) {
    // Four digits at most keeps the sum within int, with 9999 as the largest size. Signs, units
    // and zero are rejected.
    if (v.empty() || v.size() > 4) return std::nullopt;
    int n = 0;
    for (char ch : v) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + (ch - '0');
    }
    if (n <= 0) return std::nullopt;
    return n;
}

// Scans the text once, keeping the open styles as a bold depth and two stacks. Each style closes
// on its own, so tags may overlap: in <color=red><b>x</color>y</b> the y is bold without the
// colour. The parser only views the text, which must outlive it, and Parse moves the runs out, so
// an instance serves one call.
class RichTextParser {
public:
    explicit RichTextParser(std::string_view text) : _s(text) {}

    std::vector<TextRun> Parse() {
        size_t i = 0;
        while (i < _s.size()) {
            if (_s[i] != '<') {
                size_t next = _s.find('<', i);
                if (next == std::string_view::npos) next = _s.size();
                Literal(_s.substr(i, next - i));
                i = next;
                continue;
            }
            if (_noparse) {
                if (StartsWithNoCase(_s, i, kNoparseClose)) {
                    _noparse = false;
                    i += kNoparseClose.size();
                } else {
                    // Only the '<' is taken as text and scanning goes on right after it, so a
                    // closing tag that follows directly is still found.
                    Literal("<");
                    ++i;
                }
                continue;
            }
            // A tag runs to the next '>' with no '<' before it; anything else is literal.
            size_t end = _s.find_first_of("<>", i + 1);
            // A tag that Apply refuses is shown as written: its '<' is added here and the rest
            // follows as ordinary text. "a<i>b" therefore gives one run holding all five
            // characters.
            if (end != std::string_view::npos && _s[end] == '>' && Apply(_s.substr(i + 1, end - i - 1))) {
                i = end + 1;
            } else {
                Literal("<");
                ++i;
            }
        }
        return std::move(_runs);
    }

private:
    /// Applies a tag's content ("b", "/color", "size=40"); false when it is not one of the subset.
    bool Apply(std::string_view tag) {
        if (EqualsNoCase(tag, "b")) {
            // A depth rather than a flag: in <b><b>x</b>y</b> the y is still bold.
            ++_bold;
            return true;
        }
        // With nothing open to close, the result is false and the stray tag shows as text. The
        // comma expression lowers the depth and yields true; the other closing tags work alike.
        if (EqualsNoCase(tag, "/b")) return _bold > 0 && (--_bold, true);
        if (EqualsNoCase(tag, "noparse")) {
            _noparse = true;
            return true;
        }
        if (StartsWithNoCase(tag, 0, "color=")) {
            auto c = ParseColorValue(TagValue(tag, 5));
            if (!c) return false;
            _colors.push_back(*c);
            return true;
        }
        if (EqualsNoCase(tag, "/color")) return !_colors.empty() && (_colors.pop_back(), true);
        if (StartsWithNoCase(tag, 0, "size=")) {
            auto n = ParseSizeValue(TagValue(tag, 4));
            if (!n) return false;
            _sizes.push_back(*n);
            return true;
        }
        if (EqualsNoCase(tag, "/size")) return !_sizes.empty() && (_sizes.pop_back(), true);
        return false;
    }

    // Adds text in the style of the innermost open tags. Colour and size keep the run's defaults
    // when no such tag is open.
    void Literal(std::string_view text) {
        if (text.empty()) return;
        TextRun style;
        style.bold = _bold > 0;
        if (!_colors.empty()) style.color = _colors.back();
        if (!_sizes.empty()) style.size = _sizes.back();
        if (!_runs.empty()) {
            TextRun& last = _runs.back();
            // Text of equal style joins the last run, so refused tags and tags that change nothing
            // do not split it.
            if (last.bold == style.bold && last.color == style.color && last.size == style.size) {
                last.text += text;
                return;
            }
        }
        style.text = std::string(text);
        _runs.push_back(std::move(style));
    }

    std::string_view _s;
    std::vector<TextRun> _runs;
    int _bold = 0;
    std::vector<Color> _colors;
    std::vector<int> _sizes;
    bool _noparse = false;
};

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text) { return RichTextParser(text).Parse(); }

// Uses the same parser as drawing, so exactly the tags that take effect are removed and unknown
// ones stay.
std::string PlainText(std::string_view text) {
    std::string out;
    for (auto& run : ParseRichText(text)) out += run.text;
    return out;
}

// Makes text show literally when placed in rich text, by wrapping it in a noparse region when it
// needs one. The result is itself markup, so escaping it again would make the added tags visible.
std::string EscapeRichText(std::string_view text) {
    // Without '<' or '>' nothing in the text can open a tag, nor complete one that the text
    // before it left open.
    if (text.find_first_of("<>") == std::string_view::npos) return std::string(text);
    // Inside <noparse> only </noparse> is read; each one the text holds is split after its
    // '<' by closing and reopening the region, so it shows as written.
    std::string out(kNoparseOpen);
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<' && StartsWithNoCase(text, i, kNoparseClose)) {
            out += '<';
            out += kNoparseClose;
            out += kNoparseOpen;
            // Steps over the '<' alone; the rest is copied inside the reopened region. The input
            // </noparse> becomes <noparse><</noparse><noparse>/noparse></noparse>, which parses
            // back to the original text.
            ++i;
            continue;
        }
        out += text[i++];
    }
    out += kNoparseClose;
    return out;
}

// The match ignores case and must cover the whole name; an unknown name gives nullopt, which makes
// the colour tag show as text.
std::optional<Color> NamedColor(std::string_view name) {
    struct Named {
        std::string_view name;
        const char* hex;
    };
    static constexpr std::array<Named, 23> kColors{{
        {"aqua", "#00FFFF"},     {"black", "#000000"},  {"blue", "#0000FF"},   {"brown", "#A52A2A"},
        {"cyan", "#00FFFF"},     {"darkblue", "#0000A0"}, {"fuchsia", "#FF00FF"}, {"green", "#008000"},
        {"grey", "#808080"},     {"gray", "#808080"},   {"lightblue", "#ADD8E6"}, {"lime", "#00FF00"},
        {"magenta", "#FF00FF"},  {"maroon", "#800000"}, {"navy", "#000080"},   {"olive", "#808000"},
        {"orange", "#FFA500"},   {"purple", "#800080"}, {"red", "#FF0000"},    {"silver", "#C0C0C0"},
        {"teal", "#008080"},     {"white", "#FFFFFF"},  {"yellow", "#FFFF00"},
    }};
    for (auto& c : kColors)
        if (EqualsNoCase(c.name, name)) {
            Color out;
            ParseHtmlColor(c.hex, out);
            return out;
        }
    return std::nullopt;
}

// Without richText the text is one run in the default style, with any tags left visible. Empty
// text gives no runs in either mode, so callers must not expect a first run.
std::vector<TextRun> Text::Runs() const {
    if (richText) return ParseRichText(text);
    if (text.empty()) return {};
    TextRun run;
    run.text = text;
    return {run};
}

void Text::Fields(FieldVisitor& v) {
    Graphic::Fields(v);
    v("text", text);
    v("fontSize", fontSize);
    v("bold", bold);
    v("richText", richText);
    v("alignment", alignment);
}

// --- image ------------------------------------------------------------------------------

void Image::SetFillAmount(float f) {
    // std::clamp does not remove NaN, so it is dropped here and the old amount stays.
    if (std::isnan(f)) return;
    _fillAmount = std::clamp(f, 0.0f, 1.0f);
}

void Image::Fields(FieldVisitor& v) {
    Graphic::Fields(v);
    v("sprite", sprite);
    v("imageType", type);  // "type" names the component in a scene document
    v("fillOrigin", fillOrigin);
    // The visitor works on a copy, so an amount read from a document passes through the same
    // clamping as one set from code.
    float fill = _fillAmount;
    v("fillAmount", fill);
    SetFillAmount(fill);
}

// --- groups and interaction -------------------------------------------------------------

namespace {

/// Calls fn for every enabled CanvasGroup from the widget's object up, nearest first,
/// stopping after a group that ignores its parents or when fn returns false.
template <class Fn>
void ForEachGroup(const Component& widget, Fn fn) {
    for (const Transform* t = &widget.transform(); t; t = t->parent()) {
        bool stop = false;
        // All enabled groups on one object are visited even if one of them ignores parents; that
        // flag only ends the climb to the next object.
        for (auto* g : t->gameObject().GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            if (!fn(*g)) return;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return;
    }
}

}  // namespace

// One enabled group that is not interactable is enough to block the widget, and returning false
// then ends the walk early. A group that ignores its parents hides any blocking group above it.
bool IsInteractableInHierarchy(const Component& widget, bool interactable) {
    if (!interactable) return false;
    bool result = true;
    ForEachGroup(widget, [&](const CanvasGroup& g) {
        if (!g.interactable) result = false;
        return result;
    });
    return result;
}

// Group alphas multiply: two nested groups at 0.5 give 0.25.
float GroupAlpha(const Component& widget) {
    float alpha = 1.0f;
    ForEachGroup(widget, [&](const CanvasGroup& g) {
        // Limited again here because alpha is a field that can be written without SetAlpha; NaN
        // counts as opaque.
        alpha *= std::isnan(g.alpha) ? 1.0f : std::clamp(g.alpha, 0.0f, 1.0f);
        return true;
    });
    return alpha;
}

void CanvasGroup::SetAlpha(float a) {
    if (std::isnan(a)) return;
    alpha = std::clamp(a, 0.0f, 1.0f);
}

void CanvasGroup::Fields(FieldVisitor& v) {
    v("alpha", alpha);
    v("interactable", interactable);
    v("blocksRaycasts", blocksRaycasts);
    v("ignoreParentGroups", ignoreParentGroups);
}

// --- button -----------------------------------------------------------------------------

bool Button::IsClickable() const {
    if (!isActiveAndEnabled() || IsDestroying()) return false;
    // An object whose destroy is pending (or under one that is) takes no more presses.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (t->gameObject().IsDestroying()) return false;
    return IsInteractableInHierarchy(*this, interactable);
}

// Returns the first match in the order the world lists its buttons, so with duplicate names a
// blocked or fully transparent one is passed over for a usable one. Null means that no button of
// that name can be pressed now.
Button* FindPressableButton(World& world, std::string_view objectName) {
    for (Button* b : world.FindObjectsOfType<Button>())
        if (b->gameObject().name == objectName && b->IsClickable() && GroupAlpha(*b) > 0.0f) return b;
    return nullptr;
}

void Button::Click() {
    // Group alpha is not considered here, unlike in FindPressableButton: a button faded out by its
    // group still reacts to a direct call.
    if (IsClickable()) onClick.Invoke();
}

void Button::Fields(FieldVisitor& v) {
    v("interactable", interactable);
    v("onClick", onClick);
}

// --- drag area --------------------------------------------------------------------------

void DragArea::Drag(Vector2 delta) {
    if (!isActiveAndEnabled() || !IsInteractableInHierarchy(*this, interactable)) return;
    // A pointer that did not move raises no event.
    if (delta.x == 0 && delta.y == 0) return;
    onDrag.Invoke(delta);
}

void DragArea::Fields(FieldVisitor& v) {
    v("interactable", interactable);
    v("onDrag", onDrag);
}

// --- slider -----------------------------------------------------------------------------

float Slider::Constrain(float v) const {
    // The limits may be given in reverse order, and std::clamp requires the lower one first.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // Rounding comes before clamping, so a value rounded past a limit is brought back to it. In
    // the default rounding mode halves go to the even number: 2.5 becomes 2.
    if (wholeNumbers) v = std::nearbyint(v);
    return std::clamp(v, lo, hi);
}

void Slider::SetValue(float v) {
    if (std::isnan(v)) return;
    float next = Constrain(v);
    // Compared after constraining, so small movements that round to the same whole number, or
    // pushes beyond a limit, raise no event.
    if (next == _value) return;
    // Stored before the event, so listeners see the new value, and a listener that sets the same
    // value again does not start a loop.
    _value = next;
    onValueChanged.Invoke(_value);
}

void Slider::SetValueWithoutNotify(float v) {
    if (std::isnan(v)) return;
    _value = Constrain(v);
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero. A reversed range works as it is: 7.5 between 10 and 0
    // gives -2.5 / -10 = 0.25.
    if (maxValue == minValue) return 0.0f;
    return std::clamp((_value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

// Goes through SetValue, so rounding and the event apply: 0.26 on a whole-number slider from 0 to
// 10 gives 2.6, stored as 3.
void Slider::SetNormalizedValue(float t) {
    if (std::isnan(t)) return;
    SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::SetRange(float min, float max) {
    if (std::isnan(min) || std::isnan(max)) return;
    minValue = min;
    maxValue = max;
    // Fits the value to the new range and notifies only if that changes it: 8 under a range cut to
    // 0..5 becomes 5 and raises the event.
    SetValue(_value);
}

void Slider::Fields(FieldVisitor& v) {
    // The limits and wholeNumbers must be visited before the value, because reading the value
    // constrains it by them.
    v("minValue", minValue);
    v("maxValue", maxValue);
    v("wholeNumbers", wholeNumbers);
    v("interactable", interactable);
    float value = _value;
    v("value", value);
    // Loading sets the value silently; other modes leave it alone.
    if (v.mode() == FieldVisitor::Mode::Read) SetValueWithoutNotify(value);
    v("onValueChanged", onValueChanged);
}

// --- input field ------------------------------------------------------------------------

std::string InputField::Limit(std::string t) const {
    // Must come before the cut, since PrefixBytes needs well-formed text. The limit counts code
    // points, not bytes: a limit of 2 turns "aЖb" into "aЖ", which is 3 bytes. A limit of 0 or
    // less means none.
    std::string valid = utf8::Sanitize(t);
    if (characterLimit > 0) valid.resize(utf8::PrefixBytes(valid, static_cast<size_t>(characterLimit)));
    return valid;
}

void InputField::SetText(std::string t) {
    std::string next = Limit(std::move(t));
    // Compared after limiting, so typing into a full field changes nothing and raises no event.
    if (next == _text) return;
    _text = std::move(next);
    onValueChanged.Invoke(_text);
}

void InputField::SetTextWithoutNotify(std::string t) { _text = Limit(std::move(t)); }

// Appends typed input to the end of the text. Each call must hold whole code points: a character
// split across two calls would have its pieces replaced by U+FFFD.
void InputField::Type(std::string_view input) {
    if (!isActiveAndEnabled() || !interactable) return;
    // A single line: control characters (line breaks, tabs, escapes) are not text.
    std::string typed;
    for (char32_t cp : utf8::Decode(utf8::Sanitize(input)))
        if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) utf8::Append(typed, cp);
    // Input made only of control characters ends here.
    if (typed.empty()) return;
    SetText(_text + typed);
}

void InputField::Backspace() {
    if (!isActiveAndEnabled() || !interactable || _text.empty()) return;
    std::string next = _text;
    // Removes one whole code point, never part of one. A letter followed by a combining mark loses
    // only the mark.
    next.resize(utf8::LastCodePointStart(next));
    SetText(std::move(next));
}

void InputField::ActivateInputField() {
    if (isActiveAndEnabled() && IsInteractableInHierarchy(*this, interactable)) _focused = true;
}

void InputField::DeactivateInputField() {
    // A field without focus is left alone, so repeated calls raise the end event once.
    if (_focused) EndEdit();
}

void InputField::EndEdit() {
    // Focus is cleared before the event, so a listener that calls DeactivateInputField does not
    // end the edit again. A disabled field loses its focus without an event.
    _focused = false;
    if (!isActiveAndEnabled()) return;
    onEndEdit.Invoke(_text);
}

void InputField::Fields(FieldVisitor& v) {
    // Visited before the text, because loading the text cuts it to this limit.
    v("characterLimit", characterLimit);
    v("interactable", interactable);
    std::string text = _text;
    v("text", text);
    if (v.mode() == FieldVisitor::Mode::Read) SetTextWithoutNotify(std::move(text));
    v("onValueChanged", onValueChanged);
    v("onEndEdit", onEndEdit);
}

// --- enums in scene documents -----------------------------------------------------------

namespace {

// An enumerator's value is its index in these name tables, so each table must keep the order of
// its enum.
constexpr std::array<std::string_view, 9> kAlignmentNames{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                          "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                          "LowerLeft",  "LowerCenter",  "LowerRight"};
constexpr std::array<std::string_view, 2> kImageTypeNames{"Simple", "Filled"};

// Accepts a name, matched with its exact case, or an integer index below N. An unknown name,
// another JSON type or an index out of range throws FieldError and leaves v as it was.
template <class E, size_t N>
void ReadEnum(const json& j, E& v, const std::array<std::string_view, N>& names) {
    if (j.is_string()) {
        auto s = j.get<std::string>();
        for (size_t i = 0; i < N; ++i)
            if (names[i] == s) {
                v = static_cast<E>(i);
                return;
            }
        throw FieldError("not a known name");
    }
    if (!j.is_number_integer()) throw FieldError("expected a name or an integer");
    int i = j.get<int>();
    if (i < 0 || i >= static_cast<int>(N)) throw FieldError("out of range");
    v = static_cast<E>(i);
}

}  // namespace

void FieldCodec<TextAlignment>::Read(const json& j, TextAlignment& v, FieldVisitor&) {
    ReadEnum(j, v, kAlignmentNames);
}
json FieldCodec<TextAlignment>::Write(const TextAlignment& v, FieldVisitor&) {
    // at() throws for a value that has no name instead of reading outside the table.
    return std::string(kAlignmentNames.at(static_cast<size_t>(v)));
}
void FieldCodec<ImageType>::Read(const json& j, ImageType& v, FieldVisitor&) { ReadEnum(j, v, kImageTypeNames); }
json FieldCodec<ImageType>::Write(const ImageType& v, FieldVisitor&) {
    return std::string(kImageTypeNames.at(static_cast<size_t>(v)));
}

namespace {
constexpr std::array<std::string_view, 2> kFillOriginNames = {"Left", "Right"};
}
void FieldCodec<FillOrigin>::Read(const json& j, FillOrigin& v, FieldVisitor&) { ReadEnum(j, v, kFillOriginNames); }
json FieldCodec<FillOrigin>::Write(const FillOrigin& v, FieldVisitor&) {
    return std::string(kFillOriginNames.at(static_cast<size_t>(v)));
}

// --- registration -----------------------------------------------------------------------

namespace {

// Adds the operations shared by the graphic types to a builder. The template keyword is needed
// because the type of b depends on T.
template <class T>
void GraphicOperations(TypeBuilder<T>& b) {
    b.template Inherited<Graphic>("SetAlpha", &Graphic::SetAlpha);
    b.template Inherited<Component>("SetEnabled", &Component::SetEnabled);
}

}  // namespace

// Binds type and method names to the code behind them. The strings are looked up by name, so
// renaming one breaks whatever refers to it, even if the C++ method keeps its name.
void RegisterUiTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<RectTransform>("RectTransform");
    r.Register<Canvas>("Canvas").Inherited<Component>("SetEnabled", &Component::SetEnabled);
    {
        auto b = r.Register<Graphic>("Graphic");
        GraphicOperations(b);
    }
    {
        auto b = r.Register<Text>("Text");
        GraphicOperations(b);
        b.Method("SetText", &Text::SetText);
    }
    {
        auto b = r.Register<Image>("Image");
        GraphicOperations(b);
        b.Method("SetFillAmount", &Image::SetFillAmount).Method("SetSprite", &Image::SetSprite);
    }
    r.Register<DragArea>("DragArea").Method("Drag", &DragArea::Drag);
    r.Register<Button>("Button")
        .Method("Click", &Button::Click)
        .Method("SetInteractable", &Button::SetInteractable)
        .Inherited<Component>("SetEnabled", &Component::SetEnabled);
    r.Register<Slider>("Slider")
        .Method("SetValue", &Slider::SetValue)
        .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
        .Method("SetNormalizedValue", &Slider::SetNormalizedValue)
        .Method("SetInteractable", &Slider::SetInteractable)
        .Inherited<Component>("SetEnabled", &Component::SetEnabled);
    r.Register<InputField>("InputField")
        .Method("SetText", &InputField::SetText)
        .Method("SetTextWithoutNotify", &InputField::SetTextWithoutNotify)
        .Method("ActivateInputField", &InputField::ActivateInputField)
        .Method("DeactivateInputField", &InputField::DeactivateInputField)
        .Method("EndEdit", &InputField::EndEdit)
        .Method("SetInteractable", &InputField::SetInteractable)
        .Inherited<Component>("SetEnabled", &Component::SetEnabled);
    r.Register<CanvasGroup>("CanvasGroup")
        .Method("SetAlpha", &CanvasGroup::SetAlpha)
        .Method("SetInteractable", &CanvasGroup::SetInteractable)
        .Inherited<Component>("SetEnabled", &Component::SetEnabled);
}

}  // namespace brisko
