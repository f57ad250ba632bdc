// Appearance on a character model that is not the local catalogue's: the models of the
// other players. Colours and faces come from the local catalogue's shared lists, so a
// record's indices mean the same on every device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Renderers.h"
#include "game/appearance/SkinsInfo.h"

namespace brisko {

class ModelSkiinManager : public Component {
public:
    /// Parses the skin info string and applies it; an unusable string is logged and the
    /// model keeps its last look.
    void GetUserSkin(const std::string& skindata);
    void EquipSkin(const SkinsInfo& info);

    const SkinsInfo& info() const { return _info; }
    std::shared_ptr<Material> PlayerMTL() const { return _playerMTL; }
    const std::vector<HairInfo>& HairInfos() const { return _hairInfos; }

    void Fields(FieldVisitor& v) override;

private:
    bool InitMaterial(const std::string& reference, const std::vector<int>& indexes,
                      const std::vector<Ref<MeshRenderer>>& renderers, bool inBool);

    std::vector<Ref<GameObject>> _males, _females, _pomni;
    std::vector<Ref<MeshRenderer>> _bodysMale, _bodysFemale;
    std::vector<HairInfo> _hairInfos;
    std::shared_ptr<Material> _playerMTL;
    SkinsInfo _info;
};

/// One hair style of the local character: shown exactly while the catalogue shows it.
class HairColorModel : public Component {
public:
    void Select(int index);
    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool TrySubscribe();
    Routine WaitForCatalogue();

    std::vector<Ref<GameObject>> _hairs;
    int _index = 0;
    float _time = 0.1f;
};

/// Publishes the anchor the water effects follow.
class CharacterGlobals : public Component {
public:
    static inline Ref<CharacterGlobals> Instance;
    Ref<Transform> PlayerWaterAnchor;
    void Fields(FieldVisitor& v) override { v("PlayerWaterAnchor", PlayerWaterAnchor); }

protected:
    void Awake() override { Instance = Ref<CharacterGlobals>(this); }
    void OnDestroy() override {
        if (Instance.get() == this) Instance.reset();
    }
};

/// The pomni purchase button's component: no behaviour of its own.
class BuyPomni : public Component {};

}  // namespace brisko
