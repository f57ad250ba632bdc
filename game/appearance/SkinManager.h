// The appearance catalogue of the local player: which items are owned and worn, the worn
// and preview body materials, the hair style shown, purchases, and the skin info string
// that is stored in the save record and sent to the other players.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Renderers.h"
#include "game/appearance/SkinsInfo.h"

namespace brisko {

class SkinWindow;

class SkinManager : public Component {
public:
    static inline Ref<SkinManager> Instance;
    static inline const std::string kOnlineScene = "BriskoLevelObstacleCourseNetwork";

    Event<std::string> OnSkinInfoChanged;
    Event<int> OnHairChanged;
    Event<> OnHasPesel;

    /// The catalogue's shared lists and record; empty while there is no catalogue.
    static const std::vector<Color>& Colors();
    static const std::vector<std::string>& Faces();
    static const SkinsInfo& Info();

    int HairSelectedIndex() const { return _hairSelectedIndex; }
    const SkinsInfo& info() const { return _info; }
    std::shared_ptr<Material> PlayerMTL() const { return _playerMTL; }
    std::shared_ptr<Material> PlayerEditMTL() const { return _playerEditMTL; }
    /// A colour of the list, or null outside it; a face texture by index, or null.
    static const Color* ColorAt(int index);
    static std::shared_ptr<Texture2D> FaceAt(int index);

    void Load();
    void GetSkinInfo();
    void OpenSkinsPanel();
    void CloseSkinsPanel();
    /// Between OpenSkinsPanel and CloseSkinsPanel; the pointer stays free meanwhile.
    bool panelOpen() const { return _panelOpen; }
    void SaveInfo();
    void SetInfo(const std::string& json);
    void CheckAvaleble(int index);
    void EquipSex(int index);
    void CloseSex();
    void EquipPesel();
    void ClearPrefs();

    void BodyColorSelect(int index);
    void BodyColorEquip(int index);
    void BodyColorBuy(int index);
    void HairColorSelect(int index);
    void HairColorEquip(int index);
    void HairColorBuy(int index);
    void TShirtColorSelect(int index);
    void TShirtColorEquip(int index);
    void TShirtColorBuy(int index);
    void PantsColorSelect(int index);
    void PantsColorEquip(int index);
    void PantColorBuy(int index);
    void ShoesColorSelect(int index);
    void ShoesColorEquip(int index);
    void ShoesColorBuy(int index);
    void HairSelect(int index);
    void HairEquip(int index);
    void HairBuy(int index);
    void FaceSelect(int index);
    void FaceEquip(int index);
    void FaceBuy(int index);

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool _panelOpen = false;
    Routine StartUp();
    void BuildFirstStartRecord();
    void ShowSets(int index);
    void PutOnBodies(const std::shared_ptr<Material>& m);
    void SetHairMaterialsColor(int colorIndex);
    void ApplyWorn(Material& m);
    std::shared_ptr<Material> BaseMaterialCopy();
    void Buy(std::vector<bool>& list, int index, const char* category, bool save);
    static void SetColorIndex(Material* m, const char* property, int index);
    static void SetFaceIndex(Material* m, int index);

    std::vector<Ref<GameObject>> _males, _females, _pomni, _menuComponents;
    Ref<GameObject> _maleActive, _femaleActive, _pomniActive, _buySexButton;
    std::vector<Ref<MeshRenderer>> _bodysMale, _bodysFemale;
    std::vector<Color> _colors;
    /// Face textures by id ("face:3").
    std::vector<std::string> _faces;
    /// Hair materials by material-library name; their "_MainColor" is the hair colour.
    std::vector<std::string> _hairMaterials;
    /// This catalogue's character's copies of _hairMaterials (made on first use).
    std::vector<std::shared_ptr<Material>> _ownHairMaterials;
    const std::vector<std::shared_ptr<Material>>& OwnHairMaterials();
    Ref<SkinWindow> _bodyPalitra, _hairPalitra, _tshirtPalitra, _pantsPalitra, _shoesPalitra, _hair, _face;

    SkinsInfo _info;
    std::shared_ptr<Material> _playerMTL;
    std::shared_ptr<Material> _playerEditMTL;
    int _hairSelectedIndex = 0;
    int _equipedHairIndex = 0;
    Color _hairSelectedColor = Color::white();
};

}  // namespace brisko
