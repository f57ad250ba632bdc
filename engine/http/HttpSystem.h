// The world's HTTP client: one libcurl multi handle, driven from the frame loop on the
// main thread (no threads). Transfers advance in the network receive pass (and in the send
// pass when new ones started that frame); a request that ends in the receive pass resumes
// its routine in that frame's routine pass.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/http/HttpRequest.h"

namespace brisko {

class HttpSystem : public WorldSystem {
public:
    /// The world's client, made on first use.
    static HttpSystem& Of(World& world);

    explicit HttpSystem(World& world);
    ~HttpSystem() override;
    HttpSystem(const HttpSystem&) = delete;
    HttpSystem& operator=(const HttpSystem&) = delete;

    /// Starts a transfer, or returns a request already failed as InvalidRequest.
    HttpRequest Send(HttpRequestOptions options);

    /// Transfers still in flight.
    size_t InFlight() const { return _active.size(); }

    /// How long the receive pass may block waiting for socket activity while transfers
    /// are in flight (seconds, 0 = never). For headless programs and tests whose frames
    /// would otherwise spin faster than the network answers; the game keeps 0.
    void SetIoWait(double seconds);

    void NetworkReceive(World& world) override;
    void NetworkSend(World& world) override;

private:
    friend class HttpRequest;
    void Drive();
    void CollectDone();
    void CheckDeadlines();
    void Finish(HttpTransfer& t, HttpResult result, std::string error);
    void Cancel(HttpTransfer& t);  // by the request handle
    void Release(HttpTransfer& t);

    World& _world;
    void* _multi = nullptr;  // CURLM*
    std::vector<std::shared_ptr<HttpTransfer>> _active;
    int _ioWaitMs = 0;
    bool _fresh = false;  // transfers added since the last drive
};

}  // namespace brisko
