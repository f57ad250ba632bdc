// The wallet: the coin balance, kept in the progress record after every change, with an
// event for each gain and each payment.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class CoinManager : public Component {
public:
    /// The newest wallet of the scene, or null.
    static inline Ref<CoinManager> Instance;

    Event<int> OnMoneyAdded;    // amount gained
    Event<int> OnMoneyRemoved;  // amount spent

    int Coins() const { return _coins; }

    /// Adds count coins (saturating), stores the balance, then raises OnMoneyAdded.
    void AddMoney(int count);
    /// Adds 500 coins.
    void AddMoney();
    bool CheckMoney(int cost) const { return _coins >= cost; }
    /// Pays cost (>= 0) when the balance allows; false, with nothing raised or stored, otherwise.
    bool TryToBuy(int cost);
    /// Asks for the coin advertisement.
    void ShowRewardForMoney();
    /// Reward listener: a "Coin" reward adds 50 coins, whatever amount it reports.
    void Rewarded(int count, const std::string& key);

    /// Queues GetCoinsCount on the save store.
    void LoadCoins();
    /// Takes the balance from the progress record.
    void GetCoinsCount();

    bool IsMyReward() const { return _isMyReward; }

    void Fields(FieldVisitor& v) override;

    static constexpr int kRewardCoins = 50;
    static constexpr int kDebugCoins = 500;
    static inline const std::string kRewardKey = "Coin";
    static inline const std::string kAdKey = "coins";

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    /// Before the queued load has run, a change starts from the stored balance, not 0.
    void TakeStoredBalance();
    void StoreBalance();

    int _coins = 0;
    bool _coinsLoaded = false;
    bool _isMyReward = false;
};

}  // namespace brisko
