/*
 * Fills the global component registry with the appearance components. Each Register call ties a
 * name to a class, and the chained Method calls tie operation names to member functions. The
 * wiring knows the strings, not the C++ names, so changing a string cuts off whatever still uses
 * the old one.
 */
#include "game/appearance/AppearanceTypes.h"

#include "engine/core/Registry.h"
#include "game/appearance/FreeSkinPesel.h"
#include "game/appearance/ModelSkiinManager.h"
#include "game/appearance/SkinManager.h"
#include "game/appearance/SkinWindow.h"

namespace brisko {

void RegisterAppearanceTypes() {
    auto& r = ComponentRegistry::Get();
    using S = SkinManager;
    // The strings repeat the members' spelling, including CheckAvaleble and PantColorBuy beside
    // PantsColorEquip. Correct one only together with every place that uses it.
    r.Register<SkinManager>("SkinManager")
        .Method("Load", &S::Load)
        .Method("GetSkinInfo", &S::GetSkinInfo)
        .Method("OpenSkinsPanel", &S::OpenSkinsPanel)
        .Method("CloseSkinsPanel", &S::CloseSkinsPanel)
        .Method("SaveInfo", &S::SaveInfo)
        .Method("SetInfo", &S::SetInfo)
        .Method("CheckAvaleble", &S::CheckAvaleble)
        .Method("EquipSex", &S::EquipSex)
        .Method("CloseSex", &S::CloseSex)
        .Method("EquipPesel", &S::EquipPesel)
        .Method("ClearPrefs", &S::ClearPrefs)
        .Method("BodyColorSelect", &S::BodyColorSelect)
        .Method("BodyColorEquip", &S::BodyColorEquip)
        .Method("BodyColorBuy", &S::BodyColorBuy)
        .Method("HairColorSelect", &S::HairColorSelect)
        .Method("HairColorEquip", &S::HairColorEquip)
        .Method("HairColorBuy", &S::HairColorBuy)
        .Method("TShirtColorSelect", &S::TShirtColorSelect)
        .Method("TShirtColorEquip", &S::TShirtColorEquip)
        .Method("TShirtColorBuy", &S::TShirtColorBuy)
        .Method("PantsColorSelect", &S::PantsColorSelect)
        .Method("PantsColorEquip", &S::PantsColorEquip)
        .Method("PantColorBuy", &S::PantColorBuy)
        .Method("ShoesColorSelect", &S::ShoesColorSelect)
        .Method("ShoesColorEquip", &S::ShoesColorEquip)
        .Method("ShoesColorBuy", &S::ShoesColorBuy)
        .Method("HairSelect", &S::HairSelect)
        .Method("HairEquip", &S::HairEquip)
        .Method("HairBuy", &S::HairBuy)
        .Method("FaceSelect", &S::FaceSelect)
        .Method("FaceEquip", &S::FaceEquip)
        .Method("FaceBuy", &S::FaceBuy);
    // Only the entry that takes a string is bound; EquipSkin needs an already parsed SkinsInfo and
    // is called from C++.
    r.Register<ModelSkiinManager>("ModelSkiinManager").Method("GetUserSkin", &ModelSkiinManager::GetUserSkin);
    r.Register<HairColorModel>("HairColorModel").Method("Select", &HairColorModel::Select);
    // This and BuyPomni have no operations to bind, yet they still need their names registered.
    r.Register<CharacterGlobals>("CharacterGlobals");
    r.Register<BuyPomni>("BuyPomni");
    r.Register<SkinWindow>("SkinWindow")
        .Method("SelectElement", &SkinWindow::SelectElement)
        .Method("EquipElement", &SkinWindow::EquipElement)
        .Method("BuyElement", &SkinWindow::BuyElement)
        .Method("WatButtons", &SkinWindow::WatButtons);
    // The cast picks the Select without arguments; a bare member pointer to an overloaded function
    // would not compile here.
    r.Register<SkinWindowElement>("SkinWindowElement")
        .Method("Select", static_cast<void (SkinWindowElement::*)()>(&SkinWindowElement::Select));
    // OnReward takes a count and a key, so its caller must supply both; the other four take
    // nothing.
    r.Register<FreeSkinPesel>("FreeSkinPesel")
        .Method("Load", &FreeSkinPesel::Load)
        .Method("GetLoad", &FreeSkinPesel::GetLoad)
        .Method("HasPesel", &FreeSkinPesel::HasPesel)
        .Method("ShowReward", &FreeSkinPesel::ShowReward)
        .Method("OnReward", &FreeSkinPesel::OnReward);
    // Both overloads share the name OnDrag: one reads the mouse itself, the other is given the
    // movement. The casts tell them apart.
    r.Register<MenuModelRotation>("MenuModelRotation")
        .Method("OnDrag", static_cast<void (MenuModelRotation::*)()>(&MenuModelRotation::OnDrag))
        .Method("OnDrag", static_cast<void (MenuModelRotation::*)(Vector2)>(&MenuModelRotation::OnDrag));
    r.Register<CharactersRing>("CharactersRing")
        .Method("Next", &CharactersRing::Next)
        .Method("Prev", &CharactersRing::Prev)
        .Method("Zerable", &CharactersRing::Zerable);
}

}  // namespace brisko
