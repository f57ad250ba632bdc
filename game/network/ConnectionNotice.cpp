/*
 * Builds the two texts; showing them is left to the caller.
 */
#include "game/network/ConnectionNotice.h"

#include <cmath>

namespace brisko {

std::string ConnectionNotice::ReconnectingLine(double seconds) {
    // Whole seconds, rounded down: 3.9 reads 3, and -1 reads 0.
    return Format("Connection lost, reconnecting... {0} s", static_cast<int>(std::floor(std::max(seconds, 0.0))));
}

std::string ConnectionNotice::GaveUpLine(const std::string& why) {
    return "Lost the server: " + why + ". Your coins and looks are kept.";
}

}  // namespace brisko
