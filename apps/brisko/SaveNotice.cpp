/*
 * Compares the preference store's problem text with what is on screen after each update, and
 * creates, rewrites or destroys a red bar to match. Line produces the text, and an empty result
 * means no bar is wanted. _notice refers to the bar's root object, while _shown remembers the text
 * last written so that an unchanged problem costs only a comparison.
 */
#include "apps/brisko/SaveNotice.h"

#include "engine/ui/Widgets.h"

namespace brisko {

std::string SaveNotice::Line(const IPrefsStore& prefs) {
    const std::string& problem = prefs.saveProblem();
    return problem.empty() ? std::string() : "Progress is not being saved: " + problem;
}

void SaveNotice::AfterUpdate(World& world) {
    const std::string line = Line(world.prefs());
    if (line.empty()) {
        if (GameObject* n = _notice.get()) world.Destroy(n);
        _notice.reset();
        return;
    }
    if (!_notice) {
        // A scene load takes the notice with it; it comes back in the new scene.
        GameObject* go = world.CreateGameObject("SaveNotice");
        go->AddComponent<Canvas>()->sortingOrder = 60;
        GameObject* label = world.CreateGameObject("Line", &go->transform());
        auto* rt = label->AddComponent<RectTransform>();
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        rt->sizeDelta = {0, 60};
        label->AddComponent<Image>()->color = {0.55f, 0.05f, 0.05f, 1.0f};
        GameObject* textObj = world.CreateGameObject("Text", &label->transform());
        auto* trt = textObj->AddComponent<RectTransform>();
        trt->anchorMin = {0, 0};
        trt->anchorMax = {1, 1};
        auto* text = textObj->AddComponent<Text>();
        text->fontSize = 30;
        text->alignment = TextAlignment::MiddleCenter;
        text->richText = false;
        _notice = Ref<GameObject>(go);
        // A rebuilt bar has a fresh Text without the message. Clearing _shown makes the comparison
        // below differ, so even an unchanged problem is written again.
        _shown.clear();
    }
    if (line != _shown) {
        if (GameObject* n = _notice.get())
            if (auto* t = n->GetComponentInChildren<Text>()) t->text = line;
        _shown = line;
    }
}

}  // namespace brisko
