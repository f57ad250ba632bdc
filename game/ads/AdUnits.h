// The advertising units of the game: "R-M-<partner>-<serial>", and the rewards the
// rewarded units are set up to pay (the reward listeners act on "Coin", "Life", "Pesel").
#pragma once

#include <string>

namespace brisko::AdUnits {

inline const std::string interstitial = "R-M-2481976-1";
inline const std::string banner = "R-M-2481976-2";
inline const std::string appOpen = "R-M-2481976-3";
inline const std::string rewarded = "R-M-2481976-4";  // the default rewarded unit
inline const std::string rewardedCoins = "R-M-2481976-5";
inline const std::string rewardedPesel = "R-M-2481976-6";
inline const std::string rewardedLife = "R-M-2481976-7";

}  // namespace brisko::AdUnits
