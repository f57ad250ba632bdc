/*
 * Converts engine value types, template references and wired event calls to and from JSON for
 * FieldVisitor. A codec's Read rejects a wrongly shaped value by throwing, which the visitor's
 * call operator catches and passes to ReportBadField, so the remaining fields still load. Names
 * are resolved through the visitor's FieldContext, which may be null. Wired calls are handled one
 * by one: a bad entry is logged and skipped while the others are bound.
 */
#include "engine/core/Fields.h"

#include <cmath>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace brisko {

using nlohmann::json;

void FieldVisitor::ReportBadField(const char* name, const char* why) {
    Log::Error("Field {0} of {1}: {2}; kept its default", name, _owner.empty() ? "?" : _owner, why);
}

float ReadFloat(const json& j) {
    if (!j.is_number()) throw FieldError("expected a number");
    float f = j.get<float>();
    // Checked after narrowing, because a finite JSON double such as 1e300 no longer fits in a
    // float.
    if (!std::isfinite(f)) throw FieldError("expected a finite number");
    return f;
}

// Sets only a lower bound, so extra elements are ignored, and returns its argument to let callers
// index it straight away.
static const json& Arr(const json& j, size_t minSize) {
    if (!j.is_array() || j.size() < minSize) throw FieldError("expected a list of numbers");
    return j;
}

void FieldCodec<Vector2>::Read(const json& j, Vector2& v, FieldVisitor&) {
    auto& a = Arr(j, 2);
    v = {ReadFloat(a[0]), ReadFloat(a[1])};
}
json FieldCodec<Vector2>::Write(const Vector2& v, FieldVisitor&) { return {FloatForJson(v.x), FloatForJson(v.y)}; }

void FieldCodec<Vector3>::Read(const json& j, Vector3& v, FieldVisitor&) {
    auto& a = Arr(j, 3);
    v = {ReadFloat(a[0]), ReadFloat(a[1]), ReadFloat(a[2])};
}
json FieldCodec<Vector3>::Write(const Vector3& v, FieldVisitor&) {
    return {FloatForJson(v.x), FloatForJson(v.y), FloatForJson(v.z)};
}

void FieldCodec<Vector4>::Read(const json& j, Vector4& v, FieldVisitor&) {
    auto& a = Arr(j, 4);
    v = {ReadFloat(a[0]), ReadFloat(a[1]), ReadFloat(a[2]), ReadFloat(a[3])};
}
json FieldCodec<Vector4>::Write(const Vector4& v, FieldVisitor&) {
    return {FloatForJson(v.x), FloatForJson(v.y), FloatForJson(v.z), FloatForJson(v.w)};
}

void FieldCodec<Quaternion>::Read(const json& j, Quaternion& v, FieldVisitor&) {
    auto& a = Arr(j, 3);
    // The element count selects the form: four or more are quaternion components, normalized
    // because hand-written values may not have unit length; exactly three are Euler angles.
    if (a.size() >= 4)
        v = Quaternion{ReadFloat(a[0]), ReadFloat(a[1]), ReadFloat(a[2]), ReadFloat(a[3])}.normalized();
    else
        v = Quaternion::Euler(ReadFloat(a[0]), ReadFloat(a[1]), ReadFloat(a[2]));
}
// Writes three Euler angles, so reading the result back takes the three-element branch of Read.
json FieldCodec<Quaternion>::Write(const Quaternion& v, FieldVisitor&) {
    Vector3 e = v.eulerAngles();
    return {FloatForJson(e.x), FloatForJson(e.y), FloatForJson(e.z)};
}

// Gives -1 for a character that is not a hex digit, which the caller tests before combining
// digits.
static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHtmlColor(std::string_view s, Color& out) {
    if (s.empty() || s[0] != '#') return false;
    s.remove_prefix(1);
    if (s.size() != 6 && s.size() != 8) return false;
    // Alpha starts at 1, so a six-digit color, which fills only three channels, comes out opaque.
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < s.size() / 2; ++i) {
        int hi = Hex(s[i * 2]), lo = Hex(s[i * 2 + 1]);
        if (hi < 0 || lo < 0) return false;
        // Two digits make one byte scaled to 0..1: "80" gives 8 * 16 + 0 = 128, then 128 / 255,
        // about 0.502.
        c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    // Assigned only once every digit has parsed, so a failed parse leaves the caller's color
    // unchanged.
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

void FieldCodec<Color>::Read(const json& j, Color& v, FieldVisitor&) {
    if (j.is_string()) {
        if (!ParseHtmlColor(j.get<std::string>(), v)) throw FieldError("expected #RRGGBB or #RRGGBBAA");
        return;
    }
    auto& a = Arr(j, 3);
    v = {ReadFloat(a[0]), ReadFloat(a[1]), ReadFloat(a[2]), a.size() > 3 ? ReadFloat(a[3]) : 1.0f};
}
json FieldCodec<Color>::Write(const Color& v, FieldVisitor&) {
    return {FloatForJson(v.r), FloatForJson(v.g), FloatForJson(v.b), FloatForJson(v.a)};
}

void FieldCodec<TemplateRef>::Read(const json& j, TemplateRef& v, FieldVisitor& vis) {
    if (j.is_null()) {
        v = {};
        return;
    }
    if (!j.is_string()) throw FieldError("expected a template name");
    v.name = j.get<std::string>();
    // Without a context no template can be looked up, so any name ends in the error below.
    v.data = vis.context() ? vis.context()->FindTemplate(v.name) : nullptr;
    if (!v.data) throw FieldError("template not found");
}
json FieldCodec<TemplateRef>::Write(const TemplateRef& v, FieldVisitor&) {
    // An empty name is written as null, which Read turns back into an empty reference.
    return v.name.empty() ? json(nullptr) : json(v.name);
}

namespace detail {

GameObject* ResolveObject(const json& j, FieldVisitor& v) {
    // Null here makes the Ref codec throw its own "no object at that path" error.
    if (!v.context()) return nullptr;
    if (j.is_string()) return v.context()->FindObject(j.get<std::string>());
    throw FieldError("expected an object path");
}

json WriteObjectRef(const GameObject* go, FieldVisitor& v) {
    if (!go || !v.context()) return nullptr;
    return v.context()->PathOf(go);
}

static Component* ComponentOfType(GameObject& go, const ComponentType& type) {
    // Compares the exact dynamic type, so a derived component does not match, unlike the
    // dynamic_cast in GameObject::GetComponent. Components being destroyed are passed over.
    for (auto& c : go.components())
        if (Component* p = c.get(); std::type_index(typeid(*p)) == type.type && !p->IsDestroying()) return p;
    return nullptr;
}

void ReadPersistentCalls(const json& j, EventBase& e, FieldVisitor& v) {
    if (!j.is_array()) throw FieldError("expected a list of calls");
    // Comes after the shape check, so a value that is not a list leaves the existing calls in
    // place, while a valid list replaces them, even when empty.
    e.ClearPersistentCalls();
    for (auto& call : j) {
        if (!call.is_object()) {
            v.ReportBadField("call", "a call is not an object");
            continue;
        }
        // Separates a missing key, which gives an empty string, from a value of the wrong type,
        // which gives nullopt and rejects the entry.
        auto text = [&](const char* key) -> std::optional<std::string> {
            auto it = call.find(key);
            if (it == call.end()) return std::string();
            if (it->is_string()) return it->get<std::string>();
            return std::nullopt;
        };
        auto path = text("target"), typeName = text("component"), method = text("method");
        auto dynIt = call.find("dynamic");
        if (!path || !typeName || !method || (dynIt != call.end() && !dynIt->is_boolean())) {
            v.ReportBadField("call", "\"target\", \"component\" and \"method\" must be strings, \"dynamic\" a boolean");
            continue;
        }
        bool dynamic = dynIt != call.end() && dynIt->get<bool>();
        GameObject* go = v.context() ? v.context()->FindObject(*path) : nullptr;
        auto* type = ComponentRegistry::Get().Find(*typeName);
        Component* target = go && type ? ComponentOfType(*go, *type) : nullptr;
        if (!target) {
            Log::Error("Wired call {0}.{1}: no {0} at {2}", *typeName, *method, *path);
            continue;
        }
        // The const json operator[] needs the key to exist, hence the contains test; a missing
        // argument is treated as null.
        json arg = call.contains("arg") ? call["arg"] : json(nullptr);
        // Passed to Bind only for dynamic calls; otherwise Bind gets a null pointer and the stored
        // argument.
        std::type_index dyn = e.ArgType();
        std::string error;
        auto fn = ComponentRegistry::Get().Bind(*target, *method, arg, dynamic ? &dyn : nullptr, error);
        if (!fn) {
            Log::Error("Wired call {0}.{1} at {2}: {3}", *typeName, *method, *path, error);
            continue;
        }
        PersistentCall pc;
        pc.target = Ref<Component>(target);
        pc.method = *method;
        pc.invoke = std::move(fn);
        pc.dynamic = dynamic;
        // Keeps the argument as JSON text so WritePersistentCalls can parse it back; empty text
        // means there was none.
        pc.argText = arg.is_null() ? "" : arg.dump();
        e.AddPersistentCall(std::move(pc));
    }
}

json WritePersistentCalls(const EventBase& e, FieldVisitor& v) {
    json out = json::array();
    for (auto& pc : e.PersistentCalls()) {
        json c;
        Component* t = pc.target.get();
        c["target"] = t && v.context() ? json(v.context()->PathOf(&t->gameObject())) : json(nullptr);
        c["component"] = t ? t->TypeName() : "";
        c["method"] = pc.method;
        // Written only when true, since the reader takes a missing "dynamic" as false.
        if (pc.dynamic) c["dynamic"] = true;
        if (!pc.argText.empty()) c["arg"] = brisko::ParseJson(pc.argText);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace detail

}  // namespace brisko
