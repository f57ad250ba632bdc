#include "game/network/ConnectionNotice.h"

#include <cmath>

#include "engine/ui/Widgets.h"

namespace brisko {

std::string ConnectionNotice::ReconnectingLine(double seconds) {
    return Format("Connection lost, reconnecting... {0} s", static_cast<int>(std::floor(std::max(seconds, 0.0))));
}

std::string ConnectionNotice::GaveUpLine(const std::string& why) {
    return "Lost the server: " + why + ". Your coins and looks are kept.";
}

void ConnectionNotice::Show(World& world, const std::string& line) {
    if (!_notice) {
        // A scene load takes the line with it; it is made again in the new scene.
        GameObject* go = world.CreateGameObject("ConnectionNotice");
        go->AddComponent<Canvas>()->sortingOrder = 70;
        GameObject* band = world.CreateGameObject("Band", &go->transform());
        auto* rt = band->AddComponent<RectTransform>();
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        rt->anchoredPosition = {0, -70};
        rt->sizeDelta = {0, 56};
        band->AddComponent<Image>()->color = {0.1f, 0.1f, 0.1f, 0.85f};
        GameObject* textObj = world.CreateGameObject("Text", &band->transform());
        auto* trt = textObj->AddComponent<RectTransform>();
        trt->anchorMin = {0, 0};
        trt->anchorMax = {1, 1};
        auto* text = textObj->AddComponent<Text>();
        text->fontSize = 28;
        text->alignment = TextAlignment::MiddleCenter;
        text->richText = false;  // the reason may come from the server
        _notice = Ref<GameObject>(go);
        _shown.clear();
    }
    if (line != _shown) {
        if (GameObject* n = _notice.get())
            if (auto* t = n->GetComponentInChildren<Text>()) t->text = line;
        _shown = line;
    }
}

void ConnectionNotice::Hide(World& world) {
    if (GameObject* n = _notice.get()) world.Destroy(n);
    _notice.reset();
    _shown.clear();
}

}  // namespace brisko
