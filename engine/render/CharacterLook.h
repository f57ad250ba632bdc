// The look of a block character from code or a scene: which character set shows, the hair
// style, the face and the colours of the body material. The model's layout is the one of
// the block character template: under "Model", each part holds one child per set ("Male",
// "Female", "Pomni") with that set's mesh, and "Hair" holds "Style0".."Style7".
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Renderers.h"

namespace brisko {

class BlockCharacterLook : public Component {
public:
    static constexpr int kSetCount = 3;
    static constexpr int kHairStyles = 8;
    static const char* SetName(int set);

    int set = 0;
    int hairStyle = 0;
    int face = 0;
    Color bodyColor{0.96f, 0.8f, 0.62f, 1};
    Color tshirtColor{0.2f, 0.5f, 0.95f, 1};
    Color pantsColor{0.2f, 0.22f, 0.3f, 1};
    Color shoesColor{0.15f, 0.1f, 0.08f, 1};
    Color hairColor{0.35f, 0.2f, 0.1f, 1};
    /// Apply the fields when the object wakes (scenes that show a fixed look).
    bool applyOnAwake = false;

    /// Shows the set and hair style and gives this character its own body and hair
    /// materials with the colours and face; indices out of range are brought into range.
    void Apply();
    /// Body renderers of a set: those drawn with the character shader (hair pieces and
    /// props of a set keep their own materials).
    std::vector<MeshRenderer*> BodyRenderers(int set) const;
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override {
        if (applyOnAwake) Apply();
    }

private:
    std::shared_ptr<Material> _body;
    std::shared_ptr<Material> _hair;
};

}  // namespace brisko
