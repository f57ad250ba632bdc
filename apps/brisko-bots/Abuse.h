// Hostile connections below the game's own client: garbage and oversized frames, text
// frames, a foreign object's removal, half-open handshakes, connect-and-stall and silent
// peers. Each notes whether the server ended it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Bots.h"

namespace brisko::bots {

class AbuseMix {
public:
    AbuseMix(std::string host, uint16_t port, uint64_t seed);
    ~AbuseMix();
    /// Drives every abuser; now and end in seconds since the run began.
    void Step(double now, double end);
    std::vector<BotReport::Abuser> Results() const;

    struct Abuser;

private:
    std::vector<std::unique_ptr<Abuser>> _abusers;
    std::string _host;
    uint16_t _port = 0;
};

}  // namespace brisko::bots
