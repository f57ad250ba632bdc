/*
 * Starts a non-blocking TCP connect to every target, then waits for them together until each has
 * settled or the deadline passes. StartConnect hands over an open descriptor or -1, and ProbePorts
 * closes each one it gets exactly once. Results begin as false, so a failed lookup, a refusal and
 * a timeout look the same to the caller.
 */
#include "apps/brisko-lobby/PortProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace brisko::lobby {

namespace {

int StartConnect(const PortProbeTarget& t) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(t.port);
    if (::getaddrinfo(t.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return -1;
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    // EINPROGRESS means the connect is under way, so the descriptor is kept and poll learns the
    // outcome.
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

}  // namespace

std::vector<bool> ProbePorts(const std::vector<PortProbeTarget>& targets, double timeoutSeconds) {
    std::vector<bool> ok(targets.size(), false);
    std::vector<pollfd> fds;
    // owner[k] is the target index of fds[k]: if target 1 of three fails to start, owner is {0,
    // 2}.
    std::vector<size_t> owner;
    for (size_t i = 0; i < targets.size(); ++i) {
        int fd = StartConnect(targets[i]);
        if (fd < 0) continue;
        fds.push_back(pollfd{fd, POLLOUT, 0});
        owner.push_back(i);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    size_t pending = fds.size();
    while (pending > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        int n = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (n < 0 && errno != EINTR) break;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fds[k].fd, SOL_SOCKET, SO_ERROR, &err, &len);
            // A refused connect wakes poll as well, so being writable counts only when SO_ERROR is
            // 0.
            ok[owner[k]] = err == 0 && (fds[k].revents & POLLOUT);
            ::close(fds[k].fd);
            fds[k].fd = -1;  // poll skips negative descriptors
            --pending;
        }
    }
    for (auto& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    return ok;
}

}  // namespace brisko::lobby
