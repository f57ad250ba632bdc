/*
 * Enters the course components in the component registry, each under a text name, with the member
 * functions that can be reached by name. A single call to RegisterCourseTypes covers them, with
 * the obstacle types added through their own function along the way. The names are plain strings:
 * renaming a C++ member leaves its string as it was, and a lookup by name depends on the string.
 */
#include "game/course/CourseTypes.h"

#include "engine/core/Registry.h"
#include "game/course/CheckPoint.h"
#include "game/course/CoinManager.h"
#include "game/course/LifeManager.h"
#include "game/course/Map.h"
#include "game/course/MoneyView.h"
#include "game/course/MoreMoney.h"
#include "game/course/ObstacleTypes.h"
#include "game/course/PlayerSave.h"

namespace brisko {

void RegisterCourseTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<PlayerSave>("PlayerSave")
        .Method("ClearPrefs", &PlayerSave::ClearPrefs)
        .Method("Load", &PlayerSave::Load)
        .Method("Test", &PlayerSave::Test)
        .Method("Save", &PlayerSave::Save);
    // AddMoney has two overloads, so its bare address is ambiguous and each cast picks one. Both
    // share a name and differ only in taking an int or nothing.
    r.Register<CoinManager>("CoinManager")
        .Method("AddMoney", static_cast<void (CoinManager::*)(int)>(&CoinManager::AddMoney))
        .Method("AddMoney", static_cast<void (CoinManager::*)()>(&CoinManager::AddMoney))
        .Method("TryToBuy", &CoinManager::TryToBuy)
        .Method("ShowRewardForMoney", &CoinManager::ShowRewardForMoney)
        .Method("Rewarded", &CoinManager::Rewarded)
        .Method("LoadCoins", &CoinManager::LoadCoins)
        .Method("GetCoinsCount", &CoinManager::GetCoinsCount);
    // MoneyView::Subscribe already attaches these two to the wallet's events in code. Wiring them
    // to the same events again would run each one twice per change.
    r.Register<MoneyView>("MoneyView").Method("Added", &MoneyView::Added).Method("Removed", &MoneyView::Removed);
    r.Register<MoreMoney>("MoreMoney");
    // CreateTexture reads the file that CreateTextureJSON writes, so the JSON step has to run
    // first.
    r.Register<Map>("Map").Method("CreateTextureJSON", &Map::CreateTextureJSON).Method("CreateTexture", &Map::CreateTexture);
    RegisterObstacleTypes();
    r.Register<CheckPoint>("CheckPoint").Method("CheckPointAvaleble", &CheckPoint::CheckPointAvaleble);
    // The strings repeat the C++ spelling, "Avaleble" included. Changing one changes the name a
    // lookup must use.
    r.Register<CheckPointManager>("CheckPointManager")
        .Method("SetCheckPointAvaleble", &CheckPointManager::SetCheckPointAvaleble)
        .Method("CheckpointIsAvaleble", &CheckPointManager::CheckpointIsAvaleble)
        .Method("ReturnToCheckPoint", &CheckPointManager::ReturnToCheckPoint)
        .Method("SelectCheckPoint", &CheckPointManager::SelectCheckPoint)
        .Method("CloseWinScreen", &CheckPointManager::CloseWinScreen)
        .Method("ShowNewPointMessage", &CheckPointManager::ShowNewPointMessage)
        .Method("Load", &CheckPointManager::Load);
    r.Register<LevelConfig>("LevelConfig");
    r.Register<WinScreen>("WinScreen")
        .Method("ShowWinScreen", &WinScreen::ShowWinScreen)
        .Method("ShowLoseScreen", &WinScreen::ShowLoseScreen);
    // RefreshHearts is private and not listed; MinusLife and Restart call it themselves.
    r.Register<LifeManager>("LifeManager")
        .Method("PlayerDead", &LifeManager::PlayerDead)
        .Method("MinusLife", &LifeManager::MinusLife)
        .Method("Respawn", &LifeManager::Respawn)
        .Method("Restart", &LifeManager::Restart)
        .Method("ShowRewardForLife", &LifeManager::ShowRewardForLife)
        .Method("OnRewarded", &LifeManager::OnRewarded);
    // No methods to list: it acts through its trigger callback alone.
    r.Register<DieCollider>("DieCollider");
}

}  // namespace brisko
