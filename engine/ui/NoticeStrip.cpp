/*
 * Builds a canvas with a coloured band and centred text on the first Show, then only changes the
 * text when the line differs. Hide destroys the objects and forgets the line, so the next Show
 * builds them again.
 */
#include "engine/ui/NoticeStrip.h"

#include "engine/ui/Widgets.h"

namespace brisko {

void NoticeStrip::Show(World& world, const std::string& line) {
    if (!_notice) {
        GameObject* go = world.CreateGameObject(_style.name);
        go->AddComponent<Canvas>()->sortingOrder = _style.sortingOrder;
        GameObject* band = world.CreateGameObject("Band", &go->transform());
        auto* rt = band->AddComponent<RectTransform>();
        // Anchored to the full width of the parent's top edge; y points up, so the offset down is
        // negative.
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        rt->anchoredPosition = {0, -_style.top};
        rt->sizeDelta = {0, _style.height};
        band->AddComponent<Image>()->color = _style.color;
        GameObject* textObj = world.CreateGameObject("Text", &band->transform());
        auto* trt = textObj->AddComponent<RectTransform>();
        trt->anchorMin = {0, 0};
        trt->anchorMax = {1, 1};
        auto* text = textObj->AddComponent<Text>();
        text->fontSize = _style.fontSize;
        text->alignment = TextAlignment::MiddleCenter;
        text->richText = false;
        _notice = Ref<GameObject>(go);
        // The new Text has not received the line yet; a remembered equal line would skip the
        // update below and leave it unset.
        _shown.clear();
    }
    if (line != _shown) {
        if (GameObject* n = _notice.get())
            if (auto* t = n->GetComponentInChildren<Text>()) t->text = line;
        _shown = line;
    }
}

void NoticeStrip::Hide(World& world) {
    if (GameObject* n = _notice.get()) world.Destroy(n);
    _notice.reset();
    _shown.clear();
}

}  // namespace brisko
