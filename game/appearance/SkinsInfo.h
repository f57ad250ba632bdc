// The appearance record that is stored and sent to the other players, its compact JSON text
// (the skin info string), and the hair style entry of a model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Renderers.h"

namespace brisko {

struct SkinsInfo {
    int eqyuipedSex = 0;
    int eqyuipedBody = 0;
    int eqyuipedHair = 0;
    int eqyuipedHairColor = 0;
    int eqyuipedTshirt = 0;
    int eqyuipedPants = 0;
    int eqyuipedShoes = 0;
    int eqyuipedFace = 0;
    std::vector<bool> sexes;
    std::vector<bool> bodyColors;
    std::vector<bool> hairs;
    std::vector<bool> hairColors;
    std::vector<bool> tshirtColors;
    std::vector<bool> pantsColors;
    std::vector<bool> shoesColors;
    std::vector<bool> faces;

    static constexpr int kSexes = 3;
    static constexpr int kColors = 12;
    static constexpr int kHairs = 8;
    static constexpr int kFaces = 16;
    static constexpr int kPeselHair = 4;

    /// Compact JSON, members in declaration order, no white space.
    std::string ToJson() const;
    /// Parses the skin info string: members in any order, a missing member keeps its
    /// default. False with error set (and out untouched) for text that is not an object
    /// of the right member types.
    static bool Parse(const std::string& text, SkinsInfo& out, std::string& error);
    /// Grows every ownership list with false up to its catalogue size (a shorter stored
    /// list keeps what it owns); true when anything was added.
    bool PadLists();

    bool operator==(const SkinsInfo&) const = default;
};

/// Reads entry index of an ownership list; false outside it.
bool Owns(const std::vector<bool>& list, int index);
/// Sets entry index of an ownership list when it exists; false (and nothing set) otherwise.
bool Grant(std::vector<bool>& list, int index);

/// One hair style of a model: its objects, and the material slots that carry the hair
/// colour. `materialReference` names a material of the material library.
struct HairInfo {
    std::vector<Ref<GameObject>> hairs;
    std::vector<Ref<MeshRenderer>> hairRenderers;
    std::vector<int> hairIndexes;
    std::string materialReference;
    bool isInitedHairMaterial = false;

    void Fields(FieldVisitor& v) {
        v("hairs", hairs);
        v("hairRenderers", hairRenderers);
        v("hairIndexes", hairIndexes);
        v("materialReference", materialReference);
        v("isInitedHairMaterial", isInitedHairMaterial);
    }
};

}  // namespace brisko
