// Checks that game ports accept TCP connections: non-blocking connects, all in one poll,
// bounded by a deadline. Nothing is sent; the connection is closed at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisko::lobby {

struct PortProbeTarget {
    std::string host;
    uint16_t port = 0;
};

/// One result per target, true when its port accepted a connection within timeoutSeconds.
std::vector<bool> ProbePorts(const std::vector<PortProbeTarget>& targets, double timeoutSeconds);

}  // namespace brisko::lobby
