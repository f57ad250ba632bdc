#include "game/course/CourseTypes.h"

#include "engine/core/Registry.h"
#include "game/course/CoinManager.h"
#include "game/course/MoneyView.h"
#include "game/course/MoreMoney.h"
#include "game/course/PlayerSave.h"

namespace brisko {

void RegisterCourseTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<PlayerSave>("PlayerSave")
        .Method("ClearPrefs", &PlayerSave::ClearPrefs)
        .Method("Load", &PlayerSave::Load)
        .Method("Test", &PlayerSave::Test)
        .Method("Save", &PlayerSave::Save);
    r.Register<CoinManager>("CoinManager")
        .Method("AddMoney", static_cast<void (CoinManager::*)(int)>(&CoinManager::AddMoney))
        .Method("AddMoney", static_cast<void (CoinManager::*)()>(&CoinManager::AddMoney))
        .Method("TryToBuy", &CoinManager::TryToBuy)
        .Method("ShowRewardForMoney", &CoinManager::ShowRewardForMoney)
        .Method("Rewarded", &CoinManager::Rewarded)
        .Method("LoadCoins", &CoinManager::LoadCoins)
        .Method("GetCoinsCount", &CoinManager::GetCoinsCount);
    r.Register<MoneyView>("MoneyView").Method("Added", &MoneyView::Added).Method("Removed", &MoneyView::Removed);
    r.Register<MoreMoney>("MoreMoney");
}

}  // namespace brisko
