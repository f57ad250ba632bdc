// Which part this process plays in a networked game. Server-side movers ask it whether to
// run; the network layer installs the answer once it exists.
#pragma once

#include <functional>

namespace brisko {

struct NetRole {
    /// True on a client that is not also the server; empty means offline or a server.
    static inline std::function<bool()> clientOnly;

    static bool IsClientOnly() { return clientOnly && clientOnly(); }
};

}  // namespace brisko
