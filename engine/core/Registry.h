// Component types by name, with their public operations for scene wiring.
//
//   ComponentRegistry::Get().Register<CoinManager>("CoinManager")
//       .Method("AddMoney", &CoinManager::AddMoney)   // overloads: one entry each
//       .Method("Rewarded", &CoinManager::Rewarded);
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"

namespace brisko {

enum class ArgKind { None, Int, Float, Bool, String, Other };

struct MethodEntry {
    std::string name;
    ArgKind kind = ArgKind::None;
    std::type_index argType = typeid(void);
    /// Calls the operation; arg points at a value of argType (ignored for no argument).
    std::function<void(Component&, const void* arg)> call;
};

struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<MethodEntry> methods;
};

template <class T>
class TypeBuilder;

class ComponentRegistry {
public:
    static ComponentRegistry& Get();

    template <class T>
    TypeBuilder<T> Register(const std::string& name);

    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(std::type_index type) const;
    const ComponentType* FindFor(const Component& c) const { return Find(std::type_index(typeid(c))); }
    std::vector<std::string> Names() const;

    /// Binds a scene-wired call. dynamicArg: the event's argument type, or null for a
    /// fixed argument taken from arg (null json = no argument). Null when nothing fits.
    std::function<void(Component&, const void*)> Bind(const Component& target, const std::string& method,
                                                      const nlohmann::json& arg, const std::type_index* dynamicArg,
                                                      std::string& error) const;

private:
    template <class T>
    friend class TypeBuilder;
    ComponentType& Entry(std::type_index type, const std::string& name);
    std::unordered_map<std::string, std::type_index> _byName;
    std::unordered_map<std::type_index, std::unique_ptr<ComponentType>> _byType;
};

namespace detail {
template <class A>
constexpr ArgKind KindOf() {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, bool>) return ArgKind::Bool;
    else if constexpr (std::is_same_v<D, int>) return ArgKind::Int;
    else if constexpr (std::is_same_v<D, float>) return ArgKind::Float;
    else if constexpr (std::is_same_v<D, std::string>) return ArgKind::String;
    else return ArgKind::Other;
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(ComponentType& type) : _type(type) {}

    template <class R>
    TypeBuilder& Method(const std::string& name, R (T::*fn)()) {
        _type.methods.push_back({name, ArgKind::None, typeid(void), [fn](Component& c, const void*) {
                                     (static_cast<T&>(c).*fn)();
                                 }});
        return *this;
    }
    template <class R, class A>
    TypeBuilder& Method(const std::string& name, R (T::*fn)(A)) {
        using D = std::decay_t<A>;
        _type.methods.push_back({name, detail::KindOf<A>(), typeid(D), [fn](Component& c, const void* arg) {
                                     (static_cast<T&>(c).*fn)(*static_cast<const D*>(arg));
                                 }});
        return *this;
    }
    /// Two-argument operations: the call receives both arguments packed in a std::tuple.
    template <class R, class A, class B>
    TypeBuilder& Method(const std::string& name, R (T::*fn)(A, B)) {
        using P = std::tuple<std::decay_t<A>, std::decay_t<B>>;
        _type.methods.push_back({name, ArgKind::Other, typeid(P), [fn](Component& c, const void* arg) {
                                     const P& p = *static_cast<const P*>(arg);
                                     (static_cast<T&>(c).*fn)(std::get<0>(p), std::get<1>(p));
                                 }});
        return *this;
    }
    /// Base-class operations of T, for wiring through a derived type.
    template <class B, class R, class... A>
    TypeBuilder& Inherited(const std::string& name, R (B::*fn)(A...)) {
        static_assert(std::is_base_of_v<B, T>);
        return Method(name, static_cast<R (T::*)(A...)>(fn));
    }

private:
    ComponentType& _type;
};

template <class T>
TypeBuilder<T> ComponentRegistry::Register(const std::string& name) {
    auto& e = Entry(std::type_index(typeid(T)), name);
    if constexpr (std::is_default_constructible_v<T>) {
        e.create = [] { return std::unique_ptr<Component>(new T()); };
    }
    return TypeBuilder<T>(e);
}

/// Registers the engine core's own component types (Transform).
void RegisterCoreTypes();

}  // namespace brisko
