// One category window of the appearance panel: a row of element buttons, a buy, an equip
// and a not-enough-coins button. It knows which items are owned, selected and equipped,
// charges the wallet for a purchase and reports select, equip and buy through its events.
#pragma once

#include <map>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class SkinWindowElement;

class SkinWindow : public Component {
public:
    Event<int> OnElementBuyed;
    Event<int> OnElementSelect;
    Event<int> OnElementEquiped;

    /// Copies the ownership list; a selectedIndex >= 0 becomes the selected and equipped item.
    void Init(const std::vector<bool>& avalable, int selectedIndex);
    void SelectElement(int index);
    void EquipElement();
    void BuyElement();
    void WatButtons();
    Color WatColor(int index) const;

    int SelectedElementIndex() const { return _selectedElementIndex; }
    int EquipedElementIndex() const { return _equipedElementIndex; }
    bool IsAvaleble(int index) const;
    int Cost() const { return _cost; }
    const std::vector<SkinWindowElement*>& Elements() const { return _elements; }

    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void RefreshElements(int index);

    Ref<Transform> _content;
    std::vector<SkinWindowElement*> _elements;
    int _selectedElementIndex = 0;
    int _equipedElementIndex = 0;
    Color _buyed = Color::white();
    Color _notBuyed{0.5f, 0.5f, 0.5f, 1};
    Ref<GameObject> _buyButton;
    Ref<GameObject> _equipButton;
    Ref<GameObject> _notEnoughButton;
    int _cost = 0;
    std::map<int, bool> _avalebleElements;

    ListenerId _buyListener = 0;
    ListenerId _equipListener = 0;
    Ref<Button> _buyClick;
    Ref<Button> _equipClick;
};

/// One item button of a window with its selection marker.
class SkinWindowElement : public Component {
public:
    void Init(int index, SkinWindow* skinWindow);
    /// Shows the marker in buyColor when index is this element's, hides it otherwise.
    void Select(int index, Color buyColor);
    /// The button's click: selects this element in its window.
    void Select();

    int Index() const { return _index; }
    GameObject* Marker() const { return _active.get(); }

    void Fields(FieldVisitor& v) override;

private:
    Ref<SkinWindow> _skinWindow;
    Ref<GameObject> _active;
    int _index = 0;
    Ref<Button> _button;
    ListenerId _clickListener = 0;
};

}  // namespace brisko
