/*
 * Decides after each update whether the online scene is active without a running server or client,
 * and shows or removes a full-window notice accordingly. Show builds the canvas, with a backdrop,
 * a message and a button that loads scene 0. While the notice is wanted, an entry in
 * GameHooks::pointerWanted, keyed by this object, asks for the pointer. That entry must go
 * whenever the notice does, so both AfterUpdate and the destructor erase it.
 */
#include "apps/brisko/ServerNeededNotice.h"

#include "engine/ui/Widgets.h"
#include "game/core/GameHooks.h"
#include "game/network/ObstacleNetworkManager.h"

namespace brisko {

// The map is shared and outlives this object, so an entry left behind would go on answering true
// under a dead address.
ServerNeededNotice::~ServerNeededNotice() { GameHooks::pointerWanted.erase(this); }

void ServerNeededNotice::AfterUpdate(World& world) {
    const bool online = world.activeScene().name() == ObstacleNetworkManager::kOnlineScene;
    ObstacleNetworkManager* net = ObstacleNetworkManager::singleton.get();
    // Either role is enough, so a host or a dedicated server counts as connected too. A missing
    // manager counts as not connected.
    const bool connected = net && (net->isServer() || net->isClient());
    const bool wanted = online && !connected;
    if (!wanted) {
        if (GameObject* n = _notice.get()) world.Destroy(n);
        _notice.reset();
        // Runs on every update without a notice; erasing an absent key does nothing.
        GameHooks::pointerWanted.erase(this);
        return;
    }
    // An empty reference also covers a notice lost to a scene load, which is then built anew.
    if (!_notice) Show(world);
}

void ServerNeededNotice::Show(World& world) {
    Log::Warning("The online course needs a server: showing the way back to the menu");
    // A scene load takes the notice with it.
    GameObject* go = world.CreateGameObject("ServerNeeded");
    auto* canvas = go->AddComponent<Canvas>();
    canvas->sortingOrder = 55;
    canvas->ignoreReservedBottom = true;  // the whole window, banner or not
    GameObject* dim = world.CreateGameObject("Back", &go->transform());
    auto* back = dim->AddComponent<RectTransform>();
    back->anchorMin = {0, 0};
    back->anchorMax = {1, 1};
    dim->AddComponent<Image>()->color = {0.05f, 0.07f, 0.12f, 0.92f};

    GameObject* line = world.CreateGameObject("Line", &go->transform());
    auto* lrt = line->AddComponent<RectTransform>();
    lrt->anchorMin = lrt->anchorMax = {0.5f, 0.5f};
    lrt->anchoredPosition = {0, 60};
    lrt->sizeDelta = {1200, 120};
    auto* text = line->AddComponent<Text>();
    text->text = kLine;
    text->fontSize = 30;
    text->alignment = TextAlignment::MiddleCenter;
    text->richText = false;
    text->raycastTarget = false;

    GameObject* button = world.CreateGameObject("Menu", &go->transform());
    auto* brt = button->AddComponent<RectTransform>();
    brt->anchorMin = brt->anchorMax = {0.5f, 0.5f};
    brt->anchoredPosition = {0, -60};
    brt->sizeDelta = {320, 70};
    button->AddComponent<Image>()->color = {0.3f, 0.55f, 0.95f, 1};
    button->AddComponent<Button>()->onClick.AddListener([&world] { world.sceneManager().LoadScene(0); });
    GameObject* label = world.CreateGameObject("Text", &button->transform());
    auto* trt = label->AddComponent<RectTransform>();
    trt->anchorMin = {0, 0};
    trt->anchorMax = {1, 1};
    auto* bt = label->AddComponent<Text>();
    bt->text = "Menu";
    bt->fontSize = 32;
    bt->alignment = TextAlignment::MiddleCenter;
    bt->richText = false;
    bt->raycastTarget = false;
    _notice = Ref<GameObject>(go);
    // Assigning by key replaces an earlier entry, so building the notice again never adds a second
    // one.
    GameHooks::pointerWanted[this] = [] { return true; };
}

}  // namespace brisko
