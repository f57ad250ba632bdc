/*
 * Maps component types to names and turns a method name plus an argument from scene data into a
 * callable. Registration fills one entry per C++ type through Entry, and the builder then adds its
 * methods. Bind looks up the target's dynamic type, picks an overload and returns a function that
 * later runs on whichever component it is given.
 */
#include "engine/core/Registry.h"

#include "engine/core/Transform.h"

namespace brisko {

using nlohmann::json;

ComponentRegistry& ComponentRegistry::Get() {
    static ComponentRegistry registry;
    return registry;
}

// Finds or creates the entry for a type. Entries are held by pointer and reused on a repeated
// registration, so a pointer obtained earlier from Find stays valid, though its method list is
// emptied and refilled.
ComponentType& ComponentRegistry::Entry(std::type_index type, const std::string& name) {
    auto it = _byType.find(type);
    if (it == _byType.end()) {
        auto e = std::make_unique<ComponentType>();
        e->name = name;
        e->type = type;
        it = _byType.emplace(type, std::move(e)).first;
        _byName.insert_or_assign(name, type);
    } else {
        // Registering again (another test, another app start) starts the method list over.
        it->second->methods.clear();
    }
    return *it->second;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = _byName.find(std::string(name));
    if (it == _byName.end()) return nullptr;
    return Find(it->second);
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const {
    auto it = _byType.find(type);
    return it == _byType.end() ? nullptr : it->second.get();
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> out;
    for (auto& [n, t] : _byName) out.push_back(n);
    return out;
}

// Returns null and sets error when nothing fits. The result holds its own copy of the call, so
// registering the type again later doesn't affect it. The component passed at call time must be of
// the target's type, since the call casts to it unchecked.
std::function<void(Component&, const void*)> ComponentRegistry::Bind(const Component& target,
                                                                    const std::string& method, const json& arg,
                                                                    const std::type_index* dynamicArg,
                                                                    std::string& error) const {
    const ComponentType* type = FindFor(target);
    if (!type) {
        error = "the component's type is not registered";
        return nullptr;
    }
    std::vector<const MethodEntry*> named;
    for (auto& m : type->methods)
        if (m.name == method) named.push_back(&m);
    if (named.empty()) {
        error = "no operation of that name";
        return nullptr;
    }
    auto find = [&](ArgKind k) -> const MethodEntry* {
        for (auto* m : named)
            if (m->kind == k) return m;
        return nullptr;
    };
    // The event supplies its argument at call time, so the type must match exactly; there is no
    // int to float conversion here. The pointer is passed straight through.
    if (dynamicArg) {
        for (auto* m : named)
            if (m->argType == *dynamicArg) return m->call;
        error = "no overload takes the event's argument";
        return nullptr;
    }
    if (arg.is_null()) {
        if (auto* m = find(ArgKind::None)) {
            auto call = m->call;
            return [call](Component& c, const void*) { call(c, nullptr); };
        }
        error = "no overload without an argument";
        return nullptr;
    }
    if (arg.is_boolean()) {
        if (auto* m = find(ArgKind::Bool)) {
            bool v = arg.get<bool>();
            auto call = m->call;
            // The value is stored inside the returned function, so the address handed to the call
            // stays valid while that function runs.
            return [call, v](Component& c, const void*) { call(c, &v); };
        }
    } else if (arg.is_number_integer()) {
        // An integer prefers an int overload and falls back to float, so 5 can reach a method
        // taking a float as 5.0. The reverse is not done: 2.5 never binds to an int overload.
        if (auto* m = find(ArgKind::Int)) {
            int v = arg.get<int>();
            auto call = m->call;
            return [call, v](Component& c, const void*) { call(c, &v); };
        }
        if (auto* m = find(ArgKind::Float)) {
            float v = arg.get<float>();
            auto call = m->call;
            return [call, v](Component& c, const void*) { call(c, &v); };
        }
    } else if (arg.is_number()) {
        if (auto* m = find(ArgKind::Float)) {
            float v = arg.get<float>();
            auto call = m->call;
            return [call, v](Component& c, const void*) { call(c, &v); };
        }
    } else if (arg.is_string()) {
        if (auto* m = find(ArgKind::String)) {
            std::string v = arg.get<std::string>();
            auto call = m->call;
            return [call, v](Component& c, const void*) { call(c, &v); };
        }
    }
    error = "no overload takes an argument of that kind";
    return nullptr;
}

void RegisterCoreTypes() { ComponentRegistry::Get().Register<Transform>("Transform"); }

}  // namespace brisko
