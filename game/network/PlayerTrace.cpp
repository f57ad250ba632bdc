/*
 * Keeps one output file open for the object's lifetime and adds a line per networked player at
 * every NetworkSend; if the file could not be opened, _out stays null and later calls do nothing.
 */
#include "game/network/PlayerTrace.h"

#include <chrono>

#include "game/network/PlayerNetworkResolver.h"

namespace brisko {

PlayerTrace::PlayerTrace(const std::string& file) : _out(std::fopen(file.c_str(), "w")) {
    if (!_out) Log::Error("The player trace {0} cannot be written", file);
}

PlayerTrace::~PlayerTrace() {
    if (_out) std::fclose(_out);
}

void PlayerTrace::NetworkSend(World& world) {
    if (!_out) return;
    // Read once before the loop, so all lines of one call carry the same time.
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    bool wrote = false;
    for (auto* p : world.FindObjectsOfType<PlayerNetworkResolver>()) {
        if (p->netId() == 0) continue;
        const Vector3 at = p->transform().position();
        std::fprintf(_out, "%.4f %d %.3f %.3f %.3f %s\n", now, p->isLocalPlayer() ? 1 : 0, at.x, at.y, at.z,
                     p->UserName().c_str());
        wrote = true;
    }
    if (wrote) std::fflush(_out);  // read while the run goes on
}

}  // namespace brisko
