/*
 * Keeps the state of one shop category and turns clicks into selection, equipping and buying.
 * Enabling the window collects its element buttons and gives each its list position as item index;
 * a click on one comes back through SelectElement, while the buy and equip buttons act on the
 * index selected last. Ownership sits in a map filled by Init and by purchases, and the marker
 * colours and button visibility are derived from it. Listeners learn of changes through the three
 * events, raised after the window's own indexes are updated.
 */
#include "game/appearance/SkinWindow.h"

#include "game/course/CoinManager.h"

namespace brisko {

void SkinWindow::Fields(FieldVisitor& v) {
    v("OnElementBuyed", OnElementBuyed);
    v("OnElementSelect", OnElementSelect);
    v("OnElementEquiped", OnElementEquiped);
    v("_content", _content);
    v("_selectedElementIndex", _selectedElementIndex);
    v("_equipedElementIndex", _equipedElementIndex);
    v("_buyed", _buyed);
    v("_notBuyed", _notBuyed);
    v("_buyButton", _buyButton);
    v("_equipButton", _equipButton);
    v("_notEnoughButton", _notEnoughButton);
    v("_cost", _cost);
}

void SkinWindow::OnEnable() {
    _elements.clear();
    if (_content) _elements = _content->gameObject().GetComponentsInChildren<SkinWindowElement>(true);
    for (size_t i = 0; i < _elements.size(); ++i) {
        _elements[i]->Init(static_cast<int>(i), this);
        _elements[i]->Select(_selectedElementIndex, WatColor(static_cast<int>(i)));
    }
    _buyClick = Ref<Button>(_buyButton ? _buyButton->GetComponent<Button>() : nullptr);
    _equipClick = Ref<Button>(_equipButton ? _equipButton->GetComponent<Button>() : nullptr);
    if (_buyClick) _buyListener = _buyClick->onClick.AddListener(this, [this] { BuyElement(); });
    if (_equipClick) _equipListener = _equipClick->onClick.AddListener(this, [this] { EquipElement(); });
    WatButtons();
    // Raised without a click, so listeners show the current selection as soon as the window opens.
    OnElementSelect.Invoke(_selectedElementIndex);
}

void SkinWindow::OnDisable() {
    // Undoes what OnEnable added; otherwise the next enable would add a second listener and one
    // click would charge the wallet twice.
    if (_buyClick) _buyClick->onClick.RemoveListener(_buyListener);
    if (_equipClick) _equipClick->onClick.RemoveListener(_equipListener);
    _buyListener = _equipListener = 0;
}

void SkinWindow::Init(const std::vector<bool>& avalable, int selectedIndex) {
    // Entries past the end of the list keep their earlier value, and a negative index refreshes
    // ownership while the selection stays as it was.
    for (size_t k = 0; k < avalable.size(); ++k) _avalebleElements[static_cast<int>(k)] = avalable[k];
    if (selectedIndex >= 0) {
        _selectedElementIndex = selectedIndex;
        _equipedElementIndex = selectedIndex;
    }
}

bool SkinWindow::IsAvaleble(int index) const {
    // An index that was never recorded counts as not owned; find is used so that asking does not
    // add it.
    auto it = _avalebleElements.find(index);
    return it != _avalebleElements.end() && it->second;
}

Color SkinWindow::WatColor(int index) const { return IsAvaleble(index) ? _buyed : _notBuyed; }

void SkinWindow::RefreshElements(int index) {
    // A listener may destroy an element; the list is rebuilt on the next enable.
    for (auto* e : _elements)
        if (e) e->Select(index, WatColor(index));
}

void SkinWindow::SelectElement(int index) {
    // Stored first, because WatButtons reads it and a listener may ask for it.
    _selectedElementIndex = index;
    RefreshElements(index);
    WatButtons();
    OnElementSelect.Invoke(index);
}

void SkinWindow::EquipElement() {
    // Ownership is not tested here: WatButtons shows the equip button just for an owned item that
    // is not yet equipped.
    _equipedElementIndex = _selectedElementIndex;
    RefreshElements(_selectedElementIndex);
    WatButtons();
    OnElementEquiped.Invoke(_equipedElementIndex);
}

void SkinWindow::BuyElement() {
    auto* wallet = CoinManager::Instance.get();
    // A refused payment ends here with ownership unchanged and no event.
    if (!wallet || !wallet->TryToBuy(_cost)) return;
    int selected = _selectedElementIndex;
    _avalebleElements[selected] = true;
    OnElementBuyed.Invoke(selected);
    // Runs after the item is marked as owned, so the buy button gives way to the equip button;
    // buying does not equip.
    WatButtons();
}

void SkinWindow::WatButtons() {
    auto show = [](Ref<GameObject>& go, bool value) {
        if (go) go->SetActive(value);
    };
    // At most one of the three buttons is shown. With item 1 equipped and an owned item 3 selected
    // it is equip; if item 3 is not owned, the wallet decides between buy and not-enough, and a
    // missing wallet counts as not enough.
    if (IsAvaleble(_selectedElementIndex)) {
        show(_buyButton, false);
        show(_notEnoughButton, false);
        show(_equipButton, _selectedElementIndex != _equipedElementIndex);
    } else {
        show(_equipButton, false);
        auto* wallet = CoinManager::Instance.get();
        bool enough = wallet && wallet->CheckMoney(_cost);
        show(_buyButton, enough);
        show(_notEnoughButton, !enough);
    }
}

void SkinWindowElement::Fields(FieldVisitor& v) {
    v("_skinWindow", _skinWindow);
    v("_active", _active);
    v("_index", _index);
    v("_button", _button);
}

void SkinWindowElement::Init(int index, SkinWindow* skinWindow) {
    _index = index;
    _skinWindow = Ref<SkinWindow>(skinWindow);
    if (_active) _active->SetActive(false);
    if (!_button) _button = Ref<Button>(GetComponent<Button>());
    if (_button) {
        // The window sets its elements up on every enable: one click listener, not one per enable.
        _button->onClick.RemoveListener(_clickListener);
        _clickListener = _button->onClick.AddListener(this, [this] { Select(); });
    }
}

void SkinWindowElement::Select(int index, Color buyColor) {
    if (!_active) return;
    if (index != _index) {
        _active->SetActive(false);
        return;
    }
    _active->SetActive(true);
    if (auto* image = _active->GetComponent<Image>()) image->color = buyColor;
}

void SkinWindowElement::Select() {
    if (_skinWindow) _skinWindow->SelectElement(_index);
}

}  // namespace brisko
