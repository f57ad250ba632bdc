/*
 * Holds the coin balance in memory as a working copy of the figure in the progress record. Start
 * queues the first read on the save store; a gain or payment that comes earlier reads the record
 * itself, so it builds on the stored amount. Both kinds of change write the result back and raise
 * an event carrying the amount. A coin reward goes through the same gain path.
 */
#include "game/course/CoinManager.h"

#include <cstdint>
#include <limits>

#include "game/core/GameHooks.h"
#include "game/course/PlayerSave.h"

namespace brisko {

namespace {

// Adds in 64 bits so the sum itself cannot overflow: 2147483647 + 50 becomes 2147483697 there and
// comes back as 2147483647.
int SaturatingAdd(int a, int b) {
    int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

}  // namespace

void CoinManager::Fields(FieldVisitor& v) {
    v("OnMoneyAdded", OnMoneyAdded);
    v("OnMoneyRemoved", OnMoneyRemoved);
}

void CoinManager::Awake() { PublishNewest(Instance, this); }

void CoinManager::Start() { LoadCoins(); }

void CoinManager::OnDestroy() { ClearIfSelf(Instance, this); }

void CoinManager::LoadCoins() {
    // This read may run after a change has already been made. StoreBalance has put that change in
    // the record by then, so reading again does not lose it.
    if (auto* save = PlayerSave::Instance.get()) save->ExecuteMyDelegateInQueue(this, [this] { GetCoinsCount(); });
}

void CoinManager::GetCoinsCount() {
    auto* save = PlayerSave::Instance.get();
    // _coinsLoaded stays false here, so the next change tries the read again.
    if (!save) return;
    _coins = save->Progress().coins;
    if (_coins < 0) {
        Log::Warning("CoinManager: the stored balance {0} is below 0; it counts as 0", _coins);
        _coins = 0;
    }
    _coinsLoaded = true;
}

void CoinManager::TakeStoredBalance() {
    if (!_coinsLoaded) GetCoinsCount();
}

void CoinManager::StoreBalance() {
    if (auto* save = PlayerSave::Instance.get()) {
        save->Progress().coins = _coins;
        save->Save();
    }
}

void CoinManager::AddMoney(int count) {
    TakeStoredBalance();
    _coins = SaturatingAdd(_coins, count);
    // count may be negative: a balance of 30 with a count of -50 gives -20 and ends at 0.
    if (_coins < 0) {
        Log::Warning("CoinManager: a gain of {0} would leave the balance below 0; it stops at 0", count);
        _coins = 0;
    }
    StoreBalance();
    OnMoneyAdded.Invoke(count);
}

void CoinManager::AddMoney() { AddMoney(kDebugCoins); }

bool CoinManager::TryToBuy(int cost) {
    // A negative cost would pass the balance test below, and subtracting it would add coins.
    if (cost < 0) {
        Log::Error("CoinManager: TryToBuy({0}) refused; a price cannot be negative", cost);
        return false;
    }
    TakeStoredBalance();
    // A cost equal to the balance is allowed and leaves 0. Past this test the subtraction cannot
    // go below 0.
    if (_coins < cost) return false;
    _coins -= cost;
    OnMoneyRemoved.Invoke(cost);
    StoreBalance();
    return true;
}

void CoinManager::ShowRewardForMoney() {
    _isMyReward = true;
    if (GameHooks::showRewardedAd) GameHooks::showRewardedAd(kAdKey);
}

void CoinManager::Rewarded(int count, const std::string& key) {
    if (key == kRewardKey) AddMoney(kRewardCoins);
}

}  // namespace brisko
