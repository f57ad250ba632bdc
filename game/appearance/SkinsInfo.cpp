/*
 * Turns an appearance record into its compact JSON text and back, and guards access to its
 * ownership lists. Writing and parsing both walk the same member table, so the two directions
 * agree on names and types. Parsing neither checks list lengths nor whether a worn index is owned;
 * short lists are filled up by a separate padding step, which has to run before an item beyond
 * their end can be granted.
 */
#include "game/appearance/SkinsInfo.h"

#include <nlohmann/json.hpp>

#include "engine/core/JsonText.h"

namespace brisko {

namespace {

using ordered_json = nlohmann::ordered_json;

// The call order here is the order of the written text. A member missing from this table would be
// neither written nor read, without any error.
template <class F>
void EachMember(SkinsInfo& s, F&& f) {
    f("eqyuipedSex", s.eqyuipedSex);
    f("eqyuipedBody", s.eqyuipedBody);
    f("eqyuipedHair", s.eqyuipedHair);
    f("eqyuipedHairColor", s.eqyuipedHairColor);
    f("eqyuipedTshirt", s.eqyuipedTshirt);
    f("eqyuipedPants", s.eqyuipedPants);
    f("eqyuipedShoes", s.eqyuipedShoes);
    f("eqyuipedFace", s.eqyuipedFace);
    f("sexes", s.sexes);
    f("bodyColors", s.bodyColors);
    f("hairs", s.hairs);
    f("hairColors", s.hairColors);
    f("tshirtColors", s.tshirtColors);
    f("pantsColors", s.pantsColors);
    f("shoesColors", s.shoesColors);
    f("faces", s.faces);
}

void ReadMember(const nlohmann::json& j, int& v, const char* name) {
    // A number written as 3.0 counts as floating point and is refused too.
    if (!j.is_number_integer()) throw std::runtime_error(std::string(name) + " is not an integer");
    // Read as 64 bits first, so 3000000000 is rejected below instead of being narrowed to a wrong
    // int.
    auto n = j.get<int64_t>();
    if (n < INT32_MIN || n > INT32_MAX) throw std::runtime_error(std::string(name) + " is out of range");
    v = static_cast<int>(n);
}

void ReadMember(const nlohmann::json& j, std::vector<bool>& v, const char* name) {
    if (!j.is_array()) throw std::runtime_error(std::string(name) + " is not a list");
    std::vector<bool> out;
    for (auto& e : j) {
        if (!e.is_boolean()) throw std::runtime_error(std::string(name) + " holds a value that is not true or false");
        out.push_back(e.get<bool>());
    }
    v = std::move(out);
}

}  // namespace

std::string SkinsInfo::ToJson() const {
    ordered_json j = ordered_json::object();
    // The cast only lets the shared table accept a const record; the callback just reads the
    // values.
    EachMember(const_cast<SkinsInfo&>(*this), [&](const char* name, auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, int>) {
            j[name] = value;
        } else {
            ordered_json a = ordered_json::array();
            for (bool b : value) a.push_back(b);
            j[name] = std::move(a);
        }
    });
    return j.dump();
}

bool SkinsInfo::Parse(const std::string& text, SkinsInfo& out, std::string& error) {
    nlohmann::json j = brisko::ParseJson(text);
    if (j.is_discarded()) {
        error = "the skin info is not JSON";
        return false;
    }
    if (!j.is_object()) {
        error = "the skin info is not a JSON object";
        return false;
    }
    // Starts from defaults, so a missing member does not inherit the old value in out.
    SkinsInfo parsed;
    try {
        EachMember(parsed, [&](const char* name, auto& value) {
            auto it = j.find(name);
            if (it != j.end()) ReadMember(*it, value, name);
        });
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    out = std::move(parsed);
    return true;
}

bool SkinsInfo::PadLists() {
    bool grew = false;
    auto pad = [&](std::vector<bool>& list, int size) {
        // A list of 5 hairs gains three false entries to reach 8; a longer list is not cut.
        while (static_cast<int>(list.size()) < size) {
            list.push_back(false);
            grew = true;
        }
    };
    pad(sexes, kSexes);
    pad(bodyColors, kColors);
    pad(hairs, kHairs);
    pad(hairColors, kColors);
    pad(tshirtColors, kColors);
    pad(pantsColors, kColors);
    pad(shoesColors, kColors);
    pad(faces, kFaces);
    return grew;
}

bool Owns(const std::vector<bool>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) && list[static_cast<size_t>(index)];
}

bool Grant(std::vector<bool>& list, int index) {
    // Never grows the list, so an empty one refuses every index.
    if (index < 0 || index >= static_cast<int>(list.size())) return false;
    list[static_cast<size_t>(index)] = true;
    return true;
}

}  // namespace brisko
