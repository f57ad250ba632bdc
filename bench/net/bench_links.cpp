// How another player looks over bad links, and how fast a cut-off player is back. A server
// and two clients in one process, each world's sockets in a test host of its own (network
// namespaces from scripts/testhosts.sh, which this program makes and removes; needs root).
// The owner walks a zig-zag at 6 units a second; the viewer's copy is compared with the
// owner's path. Prints, for each profile ("mobile", "bad"):
//   rtt_ms_PROFILE: R                       (owner to server plus viewer to server, halved: one way owner to viewer)
//   remote_view_delay_ms_PROFILE: D         (how far behind the owner the viewer shows it)
//   remote_view_delay_beyond_half_rtt_ms_PROFILE: D - R
//   remote_view_snaps_per_minute_PROFILE: S (frames where the shown position jumps more than half a unit)
// and, on "mobile":
//   reconnect_s: T                          (from the end of a 10 s partition of the owner to its player back)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkTransformReliableFixed.h"

using namespace brisko;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kScript = std::string(BRISKO_SOURCE_DIR) + "/scripts/testhosts.sh";
const std::string kName = "bl" + std::to_string(::getpid() % 1000000);
constexpr float kWalkSpeed = 6.0f;
constexpr double kFrame = 1.0 / 60.0;

int Script(const std::string& args) { return std::system((kScript + " " + args + " >/dev/null 2>&1").c_str()); }

// A world whose sockets live in one test host: the thread enters the host's namespace
// around everything the world does.
struct Host {
    explicit Host(const std::string& host) {
        fd = ::open(("/var/run/netns/" + kName + "-" + host).c_str(), O_RDONLY);
        mgr = world.CreateGameObject("NetworkManager")->AddComponent<NetworkManager>();
        mgr->networkAddress = "10.241.0.1";
        mgr->serverBindAddress = "10.241.0.1";
        mgr->port = 7777;
        mgr->sendInterval = 0.05f;  // the game's
        mgr->pingInterval = 1.0f;
        mgr->autoCreatePlayer = false;
        mgr->reconnectLimit = 30;
        mgr->RegisterSpawnHandler("Walker", [](World& w) {
            auto* p = w.CreateGameObject("Walker");
            p->AddComponent<NetworkIdentity>();
            auto* sync = p->AddComponent<NetworkTransformReliableFixed>();
            sync->syncDirection = SyncDirection::ClientToServer;
            sync->compressRotation = true;
            return p;
        });
    }
    ~Host() {
        if (fd >= 0) ::close(fd);
    }
    bool Enter() const { return fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0; }
    /// The walker owned here (owned = true) or another's.
    Transform* Walker(bool owned) {
        for (auto* s : world.FindObjectsOfType<NetworkTransformReliableFixed>())
            if (s->netId() != 0 && s->isOwned() == owned) return &s->transform();
        return nullptr;
    }
    int fd = -1;
    World world;
    NetworkManager* mgr = nullptr;
};

struct Trio {
    Host server{"server"}, owner{"c1"}, viewer{"c2"};
    int rootNs = ::open("/proc/self/ns/net", O_RDONLY);
    Clock::time_point last = Clock::now();
    ~Trio() {
        Leave();
        if (rootNs >= 0) ::close(rootNs);
    }
    bool ok() const { return server.fd >= 0 && owner.fd >= 0 && viewer.fd >= 0 && rootNs >= 0; }
    void Leave() const {
        if (rootNs >= 0) ::setns(rootNs, CLONE_NEWNET);
    }
    // One frame of every world with the real time since the last, paced at 60 a second.
    void Frame() {
        std::this_thread::sleep_until(last + std::chrono::microseconds(16667));
        const auto now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        for (Host* h : {&server, &owner, &viewer}) {
            h->Enter();
            h->world.Frame(dt);
        }
        Leave();
    }
};

struct Figures {
    double delayMs = 0, rttMs = 0, snapsPerMinute = 0;
    bool ok = false;
};

// The owner's path as walked: where it was when.
struct Path {
    std::deque<std::pair<double, Vector3>> points;
    void Add(double t, Vector3 p) {
        points.emplace_back(t, p);
        while (!points.empty() && points.front().first < t - 2.0) points.pop_front();
    }
    /// How long ago the owner was nearest to p (within the last two seconds).
    double Behind(double now, Vector3 p) const {
        double best = 1e9, at = now;
        for (size_t i = 1; i < points.size(); ++i) {
            const auto& [t0, a] = points[i - 1];
            const auto& [t1, b] = points[i];
            const Vector3 ab = b - a;
            const float len2 = Vector3::Dot(ab, ab);
            const float f = len2 > 0 ? std::clamp(Vector3::Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
            const float d = Vector3::Distance(a + ab * f, p);
            if (d < best) {
                best = d;
                at = t0 + (t1 - t0) * f;
            }
        }
        return now - at;
    }
};

Figures Walk(Trio& trio, double seconds) {
    Figures fig;
    Transform* mine = trio.owner.Walker(true);
    Transform* seen = trio.viewer.Walker(false);
    if (!mine || !seen) return fig;
    Path path;
    const auto start = Clock::now();
    auto walkedAt = start;
    Vector3 at = mine->position();
    Vector3 lastSeen = seen->position();
    double sum = 0;
    int samples = 0, snaps = 0;
    while (true) {
        const auto now = Clock::now();
        const double t = std::chrono::duration<double>(now - start).count();
        if (t > seconds) break;
        // A zig-zag: a quarter turn every two seconds.
        const int leg = static_cast<int>(t / 2.0);
        const Vector3 dir = leg % 2 == 0 ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
        at = at + dir * (kWalkSpeed * static_cast<float>(std::chrono::duration<double>(now - walkedAt).count()));
        walkedAt = now;
        mine->SetPosition(at);
        path.Add(t, at);
        trio.Frame();
        const Vector3 shown = seen->position();
        if (t > 3.0) {  // the playback has settled
            sum += path.Behind(t, shown);
            ++samples;
            if (Vector3::Distance(shown, lastSeen) > 0.5f) ++snaps;
        }
        lastSeen = shown;
    }
    if (samples == 0) return fig;
    fig.delayMs = sum / samples * 1000.0;
    fig.snapsPerMinute = snaps * 60.0 / (seconds - 3.0);
    fig.rttMs = (trio.owner.mgr->Rtt() + trio.viewer.mgr->Rtt()) / 2 * 1000.0;
    fig.ok = true;
    return fig;
}

bool Until(Trio& trio, const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (done()) return true;
        trio.Frame();
    }
    return done();
}

}  // namespace

int main() {
    Log::SetLogger(nullptr);
    TransportLog::SetLogger(std::make_shared<CapturingLogger>());
    if (Script("check") != 0) {
        std::system((kScript + " check").c_str());
        std::printf("test hosts unavailable: no figures\n");
        return 0;
    }
    Script("down " + kName);
    if (Script("up " + kName + " 2") != 0) {
        std::printf("the test hosts did not come up\n");
        return 1;
    }
    int status = 0;
    for (const char* profile : {"mobile", "bad"}) {
        Script("link " + kName + " c1 " + profile);
        Script("link " + kName + " c2 " + profile);
        auto trio = std::make_unique<Trio>();
        if (!trio->ok()) {
            std::printf("cannot enter the test hosts\n");
            status = 1;
            break;
        }
        trio->server.Enter();
        const bool started = trio->server.mgr->StartServer();
        trio->owner.Enter();
        trio->owner.mgr->StartClient();
        trio->viewer.Enter();
        trio->viewer.mgr->StartClient();
        trio->Leave();
        // Each connection gets a walker: the owner's walks, the viewer's stands.
        trio->server.mgr->serverConnected.AddListener([&](ConnectionId c) { trio->server.mgr->Spawn("Walker", c, Vector3{}); });
        const bool in = started && Until(*trio, [&] {
            return trio->owner.Walker(true) && trio->viewer.Walker(false) && trio->viewer.Walker(true);
        }, 20);
        if (!in) {
            std::printf("%s: the clients did not get in\n", profile);
            status = 1;
            continue;
        }
        Until(*trio, [] { return false; }, 3);  // a few pings first
        const Figures f = Walk(*trio, 33);
        std::printf("rtt_ms_%s: %.1f\n", profile, f.rttMs);
        std::printf("remote_view_delay_ms_%s: %.1f\n", profile, f.delayMs);
        std::printf("remote_view_delay_beyond_half_rtt_ms_%s: %.1f\n", profile, f.delayMs - f.rttMs);
        std::printf("remote_view_snaps_per_minute_%s: %.1f\n", profile, f.snapsPerMinute);
        std::fflush(stdout);
        if (std::string(profile) == "mobile") {
            Script("partition " + kName + " c1 on");
            Until(*trio, [] { return false; }, 10);
            Script("partition " + kName + " c1 off");
            const auto healed = Clock::now();
            const bool back = Until(*trio, [&] {
                return trio->owner.mgr->IsClientConnected() && trio->owner.Walker(true) && trio->viewer.Walker(false);
            }, 30);
            if (back) std::printf("reconnect_s: %.1f\n", std::chrono::duration<double>(Clock::now() - healed).count());
            else std::printf("reconnect_s: not back within 30 s\n");
        }
        for (Host* h : {&trio->owner, &trio->viewer}) h->mgr->StopClient();
        trio->server.mgr->StopServer();
        trio.reset();
    }
    Script("down " + kName);
    return status;
}
