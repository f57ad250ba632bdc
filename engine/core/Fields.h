// Scene fields of a component, listed once in Fields(FieldVisitor&):
//
//   void Fields(FieldVisitor& v) override { v("_speed", _speed); v("_groundCheck", _groundCheck); }
//
// The same list reads a scene or template, writes a component back to JSON, and lists it
// for inspection. References name objects by path within the scene or template.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"

namespace brisko {

class Component;
class GameObject;
class FieldVisitor;

/// How a visitor finds what field values name.
class FieldContext {
public:
    virtual ~FieldContext() = default;
    /// Object by path within the document being read.
    virtual GameObject* FindObject(std::string_view path) = 0;
    /// Path of an object, for writing.
    virtual std::string PathOf(const GameObject* go) = 0;
    virtual TemplatePtr FindTemplate(const std::string& name) = 0;
};

template <class T, class Enable = void>
struct FieldCodec;

class FieldVisitor {
public:
    enum class Mode { Read, Write };
    FieldVisitor(Mode mode, nlohmann::json& data, FieldContext* context, std::string owner = "")
        : _mode(mode), _data(data), _context(context), _owner(std::move(owner)) {}

    template <class T>
    void operator()(const char* name, T& value) {
        if (_mode == Mode::Read) {
            if (!_data.is_object()) return;
            auto it = _data.find(name);
            if (it == _data.end()) return;
            try {
                FieldCodec<T>::Read(*it, value, *this);
            } catch (const std::exception& e) {
                ReportBadField(name, e.what());
            }
        } else {
            _data[name] = FieldCodec<T>::Write(value, *this);
        }
    }

    Mode mode() const { return _mode; }
    FieldContext* context() const { return _context; }
    void ReportBadField(const char* name, const char* why);

private:
    Mode _mode;
    nlohmann::json& _data;
    FieldContext* _context;
    std::string _owner;
};

/// Thrown by codecs for a value of the wrong shape; the field keeps its value.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- codecs -------------------------------------------------------------------------

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static void Read(const nlohmann::json& j, T& v, FieldVisitor&) {
        if (!j.is_number()) throw FieldError("expected a number");
        if constexpr (std::is_integral_v<T>) {
            if (!j.is_number_integer()) throw FieldError("expected an integer");
            // Out of range would wrap silently.
            bool fits = j.is_number_unsigned()
                            ? j.template get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())
                            : std::in_range<T>(j.template get<int64_t>());
            if (!fits) throw FieldError("integer out of range");
        } else {
            if (!std::isfinite(static_cast<T>(j.template get<double>()))) throw FieldError("expected a finite number");
        }
        v = j.get<T>();
    }
    static nlohmann::json Write(const T& v, FieldVisitor&) {
        if constexpr (std::is_same_v<T, float>) return FloatForJson(v);
        return v;
    }
};

template <>
struct FieldCodec<bool> {
    static void Read(const nlohmann::json& j, bool& v, FieldVisitor&) {
        if (j.is_boolean())
            v = j.get<bool>();
        else if (j.is_number_integer())
            v = j.get<int>() != 0;
        else
            throw FieldError("expected a boolean");
    }
    static nlohmann::json Write(const bool& v, FieldVisitor&) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void Read(const nlohmann::json& j, T& v, FieldVisitor&) {
        if (!j.is_number_integer()) throw FieldError("expected an integer for an enum");
        v = static_cast<T>(j.get<int>());
    }
    static nlohmann::json Write(const T& v, FieldVisitor&) { return static_cast<int>(v); }
};

template <>
struct FieldCodec<std::string> {
    static void Read(const nlohmann::json& j, std::string& v, FieldVisitor&) {
        if (!j.is_string()) throw FieldError("expected a string");
        v = j.get<std::string>();
    }
    static nlohmann::json Write(const std::string& v, FieldVisitor&) { return v; }
};

/// "#RRGGBB" or "#RRGGBBAA".
bool ParseHtmlColor(std::string_view s, Color& out);
float ReadFloat(const nlohmann::json& j);

template <>
struct FieldCodec<Vector2> {
    static void Read(const nlohmann::json& j, Vector2& v, FieldVisitor&);
    static nlohmann::json Write(const Vector2& v, FieldVisitor&);
};
template <>
struct FieldCodec<Vector3> {
    static void Read(const nlohmann::json& j, Vector3& v, FieldVisitor&);
    static nlohmann::json Write(const Vector3& v, FieldVisitor&);
};
template <>
struct FieldCodec<Vector4> {
    static void Read(const nlohmann::json& j, Vector4& v, FieldVisitor&);
    static nlohmann::json Write(const Vector4& v, FieldVisitor&);
};
/// Euler degrees [x, y, z] or a quaternion [x, y, z, w].
template <>
struct FieldCodec<Quaternion> {
    static void Read(const nlohmann::json& j, Quaternion& v, FieldVisitor&);
    static nlohmann::json Write(const Quaternion& v, FieldVisitor&);
};
/// [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldCodec<Color> {
    static void Read(const nlohmann::json& j, Color& v, FieldVisitor&);
    static nlohmann::json Write(const Color& v, FieldVisitor&);
};
template <>
struct FieldCodec<TemplateRef> {
    static void Read(const nlohmann::json& j, TemplateRef& v, FieldVisitor&);
    static nlohmann::json Write(const TemplateRef& v, FieldVisitor&);
};
template <>
struct FieldCodec<nlohmann::json> {
    static void Read(const nlohmann::json& j, nlohmann::json& v, FieldVisitor&) { v = j; }
    static nlohmann::json Write(const nlohmann::json& v, FieldVisitor&) { return v; }
};

namespace detail {
GameObject* ResolveObject(const nlohmann::json& j, FieldVisitor& v);
nlohmann::json WriteObjectRef(const GameObject* go, FieldVisitor& v);
GameObject* OwnerObject(Object* o);
/// Reads scene-wired calls into the event.
void ReadPersistentCalls(const nlohmann::json& j, EventBase& e, FieldVisitor& v);
nlohmann::json WritePersistentCalls(const EventBase& e, FieldVisitor& v);
}  // namespace detail

/// A reference: the path of an object, or null. Component references take the first
/// component of the type on that object.
template <class T>
struct FieldCodec<Ref<T>> {
    static void Read(const nlohmann::json& j, Ref<T>& v, FieldVisitor& vis) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        GameObject* go = detail::ResolveObject(j, vis);
        if (!go) throw FieldError("no object at that path");
        if constexpr (std::is_same_v<T, GameObject>) {
            v = Ref<GameObject>(go);
        } else {
            T* c = go->template GetComponent<T>();
            if (!c) throw FieldError("the object has no component of that type");
            v = Ref<T>(c);
        }
    }
    static nlohmann::json Write(const Ref<T>& v, FieldVisitor& vis) {
        if (!v) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>) {
            return detail::WriteObjectRef(v.get(), vis);
        } else {
            return detail::WriteObjectRef(&v->gameObject(), vis);
        }
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void Read(const nlohmann::json& j, std::vector<T>& v, FieldVisitor& vis) {
        if (!j.is_array()) throw FieldError("expected a list");
        std::vector<T> out(j.size());
        for (size_t i = 0; i < j.size(); ++i) FieldCodec<T>::Read(j[i], out[i], vis);
        v = std::move(out);
    }
    static nlohmann::json Write(const std::vector<T>& v, FieldVisitor& vis) {
        nlohmann::json a = nlohmann::json::array();
        for (auto& e : v) a.push_back(FieldCodec<T>::Write(e, vis));
        return a;
    }
};

template <>
struct FieldCodec<std::vector<bool>> {
    static void Read(const nlohmann::json& j, std::vector<bool>& v, FieldVisitor& vis) {
        if (!j.is_array()) throw FieldError("expected a list");
        std::vector<bool> out;
        for (auto& e : j) {
            bool b = false;
            FieldCodec<bool>::Read(e, b, vis);
            out.push_back(b);
        }
        v = std::move(out);
    }
    static nlohmann::json Write(const std::vector<bool>& v, FieldVisitor&) {
        nlohmann::json a = nlohmann::json::array();
        for (bool b : v) a.push_back(b);
        return a;
    }
};

/// A plain struct that lists its own fields: struct X { void Fields(FieldVisitor&); }.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_class_v<T> && std::is_member_function_pointer_v<decltype(&T::Fields)> &&
                                      !std::is_base_of_v<Object, T>>> {
    static void Read(const nlohmann::json& j, T& v, FieldVisitor& vis) {
        if (!j.is_object()) throw FieldError("expected an object");
        nlohmann::json copy = j;
        FieldVisitor sub(FieldVisitor::Mode::Read, copy, vis.context());
        v.Fields(sub);
    }
    static nlohmann::json Write(const T& v, FieldVisitor& vis) {
        nlohmann::json out = nlohmann::json::object();
        FieldVisitor sub(FieldVisitor::Mode::Write, out, vis.context());
        const_cast<T&>(v).Fields(sub);
        return out;
    }
};

/// Scene-wired calls: [{"target": "path", "component": "Type", "method": "Name",
/// "arg": value}] or with "dynamic": true to pass the event's own argument.
template <class... A>
struct FieldCodec<Event<A...>> {
    static void Read(const nlohmann::json& j, Event<A...>& e, FieldVisitor& vis) {
        detail::ReadPersistentCalls(j, e, vis);
    }
    static nlohmann::json Write(const Event<A...>& e, FieldVisitor& vis) {
        return detail::WritePersistentCalls(e, vis);
    }
};

/// Reads field values into a component as a scene document would, with paths naming
/// objects from the world's scene roots ("Canvas/Coins") and templates from the assets.
/// For code and tests that configure a component outside a document.
void ApplyFields(Component& c, nlohmann::json data);

}  // namespace brisko
