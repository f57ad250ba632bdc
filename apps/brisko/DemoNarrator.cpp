/*
 * Plays a timed script against the scene's wallet, paying in 50 coins on ordinary steps and trying
 * a 70-coin purchase on each third one, and logs the results. Start clears the shared end flag;
 * the routine sets it as its last act.
 */
#include "apps/brisko/DemoNarrator.h"

#include "game/course/CoinManager.h"

namespace brisko {

void DemoNarrator::Start() {
    _finished = false;
    StartRoutine(Play());
}

Routine DemoNarrator::Play() {
    Log::Info("Demo: a headless course with a wallet; coins are kept in the save between runs");
    co_await Wait::Seconds(_interval);
    if (CoinManager::Instance) Log::Info("Demo: the wallet holds {0} coins", CoinManager::Instance->Coins());
    for (int i = 1; i <= _steps; ++i) {
        co_await Wait::Seconds(_interval);
        auto wallet = CoinManager::Instance;
        if (!wallet) {
            Log::Warning("Demo: no wallet in this scene");
            break;
        }
        // Steps 1 and 2 pay in 100 together, so step 3 can afford 70 even from an empty wallet.
        if (i % 3 == 0) {
            bool paid = wallet->TryToBuy(70);
            Log::Info("Demo: buying an item for 70 coins {0}; balance {1}", paid ? "succeeds" : "is refused",
                      wallet->Coins());
        } else {
            wallet->AddMoney(50);
            Log::Info("Demo: a checkpoint pays 50 coins; balance {0}", wallet->Coins());
        }
    }
    Log::Info("Demo: done at {0} s of game time", Time::time());
    _finished = true;
}

}  // namespace brisko
