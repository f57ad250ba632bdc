// Writes where every networked player is, every frame, one line each: the machine's
// monotonic clock in seconds (the same in every process of the machine), whether it is
// this process's own player, its position and its name. Whole-program tests compare the
// traces of the owner and of the others: how far behind the others show it, and whether
// it ever jumps.
#pragma once

#include <cstdio>
#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class PlayerTrace : public WorldSystem {
public:
    explicit PlayerTrace(const std::string& file);
    ~PlayerTrace() override;
    bool ok() const { return _out != nullptr; }
    void NetworkSend(World& world) override;

private:
    std::FILE* _out = nullptr;
};

}  // namespace brisko
