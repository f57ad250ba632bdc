#include "Bots.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <limits>
#include <thread>

#include "Abuse.h"
#include "NetSkeleton.h"
#include "apps/brisko/GameApp.h"
#include "engine/core/Engine.h"
#include "engine/core/JsonText.h"
#include "engine/net/NetworkIdentity.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Transport.h"
#include "game/network/Chat.h"

namespace brisko::bots {

using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counts log lines instead of printing them: a load client of hundreds of worlds would
// otherwise drown in its own joins.
class CountingLogger : public ILogger {
public:
    void Write(LogLevel level, std::string_view text) override {
        if (level == LogLevel::Error) ++errors;
        if (verbose) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
    int errors = 0;
    bool verbose = false;
};

// Given a default time_point this yields seconds since the clock's epoch, which the chat code uses
// as a plain time stamp; only differences between two such values mean anything.
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

/// What the bots share: the network manager's settings and the skeletons of the scene and
/// templates, read once.
struct Blueprint {
    json managerSettings = json::object();
    std::string onlineScene;
    json sceneSkeleton;
    std::vector<TemplatePtr> templates;
    std::string playerTemplate = "Player";
};

Blueprint ReadBlueprint(const fs::path& assets) {
    Blueprint b;
    const fs::path templates = assets / "templates";
    if (std::ifstream in(templates / "NetworkManager.json"); in) {
        json doc = brisko::ParseJson(in);
        if (doc.is_object() && doc.contains("components"))
            for (const json& c : doc["components"])
                if (c.is_object() && c.value("type", "").find("NetworkManager") != std::string::npos) {
                    for (const char* k : {"sendInterval", "maxMessageSize", "pingInterval"})
                        if (c.contains(k)) b.managerSettings[k] = c[k];
                    if (c.contains("onlineScene") && c["onlineScene"].is_string()) b.onlineScene = c["onlineScene"];
                    if (c.contains("playerTemplate") && c["playerTemplate"].is_string()) b.playerTemplate = c["playerTemplate"];
                }
    }
    if (!b.onlineScene.empty())
        if (std::ifstream in(assets / "scenes" / (b.onlineScene + ".json")); in) {
            json doc = brisko::ParseJson(in);
            if (!doc.is_discarded()) b.sceneSkeleton = SkeletonOfScene(doc, templates);
        }
    std::error_code ec;
    for (auto& e : fs::directory_iterator(templates, ec)) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path());
        json doc = brisko::ParseJson(in);
        if (doc.is_discarded()) continue;
        json skeleton = SkeletonOfTemplate(doc, templates);
        b.templates.push_back(std::make_shared<Template>(Template{e.path().stem().string(), std::move(skeleton)}));
    }
    return b;
}

struct Bot {
    int index = 0;
    std::string name;
    std::unique_ptr<World> world;
    NetworkManager* mgr = nullptr;
    Ref<Chat> chat;
    Ref<NetworkIdentity> me;
    RandomGenerator rng{1};

    double joinAt = 0, leaveAt = 1e300;
    bool abrupt = false, started = false, joined = false, left = false, dropped = false;
    double nextChat = 0;
    int seq = 0;
    int sent = 0, echoed = 0;
    long received = 0;
    // An entry turns to -1 once its echo has come.
    std::vector<double> sentAt;  // by sequence number
    std::vector<double> echoTimes;

    std::string abuse;  // empty: a well-behaved bot
    int spoofEchoes = 0, spoofWorked = 0;
    double abuseAt = 0;

    Vector3 origin{}, position{};
    float heading = 0, jumpT = -1;
    double nextJump = 0;
};

// Settings, templates, filter and listener are all in place before StartClient, so nothing that
// arrives on the connection meets a half-configured manager. The listener holds a reference to the
// bot, which must therefore not move: RunBots keeps each one in its own heap allocation.
void StartBot(Bot& b, const BotOptions& o, const Blueprint& bp) {
    b.world = std::make_unique<World>();
    if (!bp.sceneSkeleton.is_null()) b.world->LoadSceneNow(bp.sceneSkeleton, bp.onlineScene, -1);
    auto* go = b.world->CreateGameObject("NetworkManager");
    b.mgr = go->AddComponent<NetworkManager>();
    ApplyFields(*b.mgr, bp.managerSettings);
    b.mgr->networkAddress = o.host;
    b.mgr->port = o.port;
    b.mgr->playerTemplate.name = bp.playerTemplate;
    for (const TemplatePtr& t : bp.templates) b.mgr->RegisterTemplate(t);
    // Only its own player and the shared objects: everyone else's players would cost the
    // load client as much as the server.
    b.mgr->clientSpawnFilter = [](const std::string&, uint32_t, bool owned, bool player) { return owned || !player; };
    b.mgr->clientDisconnected.AddListener([&b] {
        // LeaveBot sets left before it stops the client, so a bot's own departure is not mistaken
        // for a drop by the server.
        if (!b.left) b.dropped = true;
    });
    b.mgr->StartClient();
    b.started = true;
}

// Moves the player at 5 units a second along a heading that drifts by at most 90 degrees a second.
// It writes the transform directly, so no physics is consulted, and the height is worked out
// afresh from the origin on each call, so jumps cannot add up to a drift.
void Walk(Bot& b, double now, float dt) {
    Transform& t = b.me->transform();
    if (b.jumpT < 0 && now >= b.nextJump) {
        b.jumpT = 0;
        b.nextJump = now + 2.0 + b.rng.Range(0.0f, 3.0f);
    }
    b.heading += b.rng.Range(-90.0f, 90.0f) * dt;
    const float rad = b.heading * 3.14159265f / 180.0f;
    b.position.x += std::sin(rad) * 5.0f * dt;
    b.position.z += std::cos(rad) * 5.0f * dt;
    // Stay near the start, as a player wandering the first platforms.
    b.position.x = std::clamp(b.position.x, b.origin.x - 15, b.origin.x + 15);
    b.position.z = std::clamp(b.position.z, b.origin.z - 15, b.origin.z + 40);
    float y = b.origin.y;
    if (b.jumpT >= 0) {
        // jumpT runs from 0 to 1 in 0.8 seconds and is -1 on the ground. The arc peaks halfway: 4
        // * 1.5 * 0.5 * 0.5 = 1.5 units above the origin.
        b.jumpT += dt / 0.8f;
        if (b.jumpT >= 1) b.jumpT = -1;
        else y += 4.0f * 1.5f * b.jumpT * (1 - b.jumpT);
    }
    t.SetPositionAndRotation({b.position.x, y, b.position.z}, Quaternion::Euler(0, b.heading, 0));
}

// The hostile kinds that use the game's own client: they join first, then misbehave.
void Misbehave(Bot& b, double now) {
    // Zero means not yet scheduled: the first call after joining sets the start half a second
    // ahead, so the bot is an ordinary player for a moment first.
    if (b.abuseAt == 0) b.abuseAt = now + 0.5;
    if (now < b.abuseAt) return;
    const uint32_t own = b.me ? b.me->netId() : 0;
    if (b.abuse == "chat-flood") {
        if (Chat* c = b.chat.get())
            for (int i = 0; i < 20; ++i) c->SendChatMessage("flood " + std::to_string(b.seq++));
    } else if (b.abuse == "command-flood") {
        NetWriter w;
        w.WriteString("x");
        for (int i = 0; i < 300; ++i) b.mgr->SendToServer("flood", w);
    } else if (b.abuse == "spoofed-sender") {
        if (Chat* c = b.chat.get(); c && now >= b.nextChat) {
            b.nextChat = now + 1.0;
            // The claimed id runs through own + 1 to own + 5 and so differs from the bot's own.
            // The chat listener in StepBot then counts under which id the text comes back.
            c->SendCommand("CmdSend", std::string("I am somebody else"), own + 1 + static_cast<uint32_t>(b.seq++ % 5));
        }
    } else if (b.abuse == "nan-state" && b.me) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        b.me->transform().SetPosition({nan, nan, nan});
    } else if (b.abuse == "huge-state" && b.me) {
        b.me->transform().SetPosition({3e38f, -3e38f, 3e38f});
    }
}

// The world's frame runs first, so the checks below see what the network brought in during this
// turn. Joining is noticed by the local player's identity appearing, and its spawn position
// becomes the centre that Walk stays near.
void StepBot(Bot& b, const BotOptions& o, double now, float dt) {
    if (!b.started || b.left) return;
    b.world->Frame(dt);
    if (!b.joined) {
        for (auto* id : b.world->FindObjectsOfType<NetworkIdentity>())
            if (id->isLocalPlayer()) {
                b.me = Ref<NetworkIdentity>(id);
                b.joined = true;
                b.origin = b.position = id->transform().position();
                b.nextJump = now + b.rng.Range(0.5f, 3.0f);
                // With chat off the time lies at 1e300, beyond any run, so the ordinary chat below
                // stays silent.
                b.nextChat = now + (o.chatEvery > 0 ? b.rng.Range(0.0f, static_cast<float>(o.chatEvery)) : 1e300);
            }
    }
    if (!b.chat)
        if (Chat* c = b.world->FindObjectOfType<Chat>()) {
            b.chat = Ref<Chat>(c);
            // The space and # end the name, so bot1 does not take "bot10 #3" for its own message.
            const std::string mine = b.name + " #";
            c->OnChatMessageExtend.AddListener([&b, mine](std::string, std::string text, uint32_t sender) {
                ++b.received;
                if (b.abuse == "spoofed-sender" && text == "I am somebody else") {
                    const uint32_t own = b.me ? b.me->netId() : 0;
                    if (sender == own) ++b.spoofEchoes;
                    else ++b.spoofWorked;
                    return;
                }
                if (text.rfind(mine, 0) != 0) return;
                // atoi stops at the first non-digit, so "3 hello from the course" gives 3, the
                // index into sentAt.
                const int seq = std::atoi(text.c_str() + mine.size());
                // The range check covers numbers this bot never recorded. The -1 mark makes a
                // second copy of the same message count for nothing, so echoed cannot exceed sent.
                if (seq >= 0 && seq < static_cast<int>(b.sentAt.size()) && b.sentAt[seq] >= 0) {
                    b.echoTimes.push_back(Seconds(Clock::time_point{}) - b.sentAt[seq]);
                    b.sentAt[seq] = -1;
                    ++b.echoed;
                }
            });
        }
    // The chat's local player is the process's one; here each bot is a player of its own.
    Chat::playerNetID = b.me ? b.me->netId() : 0;
    // Hostile bots leave here, so they neither walk nor send the ordinary chat.
    if (!b.abuse.empty()) {
        if (b.joined) Misbehave(b, now);
        return;
    }
    if (b.joined && b.me) Walk(b, now, dt);
    // Sending ends at o.seconds while the loop runs on for the drain time, which gives the last
    // messages a chance to come back.
    if (b.joined && b.chat && now >= b.nextChat && now < o.seconds) {
        b.nextChat = now + o.chatEvery;
        // The time is pushed before the send and once per sequence number, so sentAt[seq] belongs
        // to the message numbered seq. Sending without pushing here would shift all later echo
        // times.
        b.sentAt.push_back(Seconds(Clock::time_point{}));
        b.chat->SendChatMessage(b.name + " #" + std::to_string(b.seq++) + " hello from the course");
        ++b.sent;
    }
}

void LeaveBot(Bot& b) {
    if (b.left || !b.started) return;
    b.left = true;
    // Abruptly: the world and its socket simply go, with no leave at all.
    if (!b.abrupt) b.mgr->StopClient();
    // The manager is a component of this world and goes with it, so StopClient has to come first
    // and the pointer is cleared afterwards.
    b.world.reset();
    b.mgr = nullptr;
}

// Takes the sorted value at index p * size without interpolating. For p 0.95 and 100 values that
// is index 95; the min keeps p = 1 inside the vector. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

// Options are written to out as they are read, so after a failure those before the bad one have
// already been changed. A repeated option takes its last value.
bool ParseBotOptions(int argc, char** argv, BotOptions& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        auto number = [&](double& d, double min) {
            std::string v;
            if (!value(v)) return false;
            char* end = nullptr;
            d = std::strtod(v.c_str(), &end);
            // Each test catches something strtod lets through: an empty string, trailing text as
            // in "5x", and the words inf and nan.
            if (v.empty() || *end || !std::isfinite(d) || d < min) {
                error = a + " needs a number of at least " + std::to_string(min) + ", got " + v;
                return false;
            }
            return true;
        };
        double d = 0;
        if (a == "--connect") {
            std::string v;
            if (!value(v)) return false;
            const size_t colon = v.rfind(':');
            char* end = nullptr;
            const long port = colon == std::string::npos ? -1 : std::strtol(v.c_str() + colon + 1, &end, 10);
            // The colon test comes first because end is still null without a colon. "localhost:"
            // parses to port 0 and fails the range; "localhost:77x" fails on the leftover x.
            if (colon == std::string::npos || colon == 0 || *end || port < 1 || port > 65535) {
                error = "--connect needs HOST:PORT, got " + v;
                return false;
            }
            out.host = v.substr(0, colon);
            out.port = static_cast<uint16_t>(port);
        } else if (a == "--clients") {
            if (!number(d, 0) || d > 5000 || d != std::floor(d)) {
                // number has already set a message if it failed; this one is for values that parse
                // but do not fit, such as 12.5 or 6000.
                if (error.empty()) error = "--clients needs a whole number up to 5000";
                return false;
            }
            out.clients = static_cast<int>(d);
        } else if (a == "--seconds") {
            if (!number(d, 0.1)) return false;
            out.seconds = d;
        } else if (a == "--chat-every") {
            if (!number(d, 0.05)) return false;
            out.chatEvery = d;
        } else if (a == "--abrupt-share") {
            if (!number(d, 0) || d > 1) {
                if (error.empty()) error = "--abrupt-share needs a number from 0 to 1";
                return false;
            }
            out.abruptShare = d;
        } else if (a == "--join-spread") {
            if (!number(d, 0)) return false;
            out.joinSpread = d;
        } else if (a == "--seed") {
            if (!number(d, 0)) return false;
            out.seed = static_cast<uint64_t>(d);
        } else if (a == "--abuse") {
            out.abuse = true;
        } else if (a == "--report") {
            if (!value(out.report)) return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

BotReport RunBots(const BotOptions& o) {
    // Has to come before ReadBlueprint: the skeletons look component types up in the registry and
    // remember the answer, including a no.
    RegisterGameTypes();
    auto logger = std::make_shared<CountingLogger>();
    logger->verbose = std::getenv("BRISKO_BOTS_VERBOSE") != nullptr;
    auto previousLog = Log::SetLogger(logger);
    auto previousTransportLog = TransportLog::SetLogger(logger);

    const Blueprint bp = ReadBlueprint(World().assetsDir());
    std::vector<std::unique_ptr<Bot>> bots;
    RandomGenerator plan(o.seed);
    const auto interval = bp.managerSettings.find("sendInterval");
    const float beat = interval != bp.managerSettings.end() && interval->is_number() ? interval->get<float>() : 0.05f;
    for (int i = 0; i < o.clients; ++i) {
        auto b = std::make_unique<Bot>();
        b->index = i;
        b->name = "bot" + std::to_string(i);
        // Each bot draws from its own generator, so its walk does not depend on the others.
        // Neighbouring seeds lie 7919 apart, more than the 5000 clients the command line allows,
        // so their bots do not share seeds.
        b->rng = RandomGenerator(o.seed * 7919 + static_cast<uint64_t>(i));
        // The first bot joins at 0 and the last at joinSpread: with 10 clients over 2 seconds, bot
        // 3 gets 2 * 3 / 9 = 0.67. A single client avoids the division by zero.
        b->joinAt = o.clients > 1 ? o.joinSpread * i / (o.clients - 1) : 0;
        // A client's sends fall on the beat it joined on. Evenly spaced joins would put
        // every process's bots on the same few phases of the beat, so the server would read
        // most of them in one frame of three; real players' phases are spread at random.
        b->joinAt += b->rng.Range(0.0f, std::max(beat, 0.0f));
        if (plan.Range(0.0f, 1.0f) < o.abruptShare) {
            // Leaving falls between 40% and 80% of the run, 12 to 24 seconds for a run of 30. The
            // other bots keep 1e300 and stay.
            b->leaveAt = o.seconds * plan.Range(0.4f, 0.8f);
            b->abrupt = plan.Range(0.0f, 1.0f) < 0.5f;
        }
        bots.push_back(std::move(b));
    }
    std::unique_ptr<AbuseMix> abuse;
    if (o.abuse) {
        abuse = std::make_unique<AbuseMix>(o.host, o.port, o.seed);
        int n = 0;
        for (const char* kind : {"chat-flood", "command-flood", "spoofed-sender", "nan-state", "huge-state"}) {
            auto b = std::make_unique<Bot>();
            b->index = o.clients + n;
            b->name = std::string("abuser-") + kind;
            b->abuse = kind;
            // The hostile bots join at 0.5, 0.9, 1.3, 1.7 and 2.1 seconds.
            b->joinAt = 0.5 + 0.4 * n++;
            bots.push_back(std::move(b));
        }
    }

    const auto start = Clock::now();
    const double drain = o.chatEvery > 0 ? 2.0 : 0.3;  // echoes still on their way at the end
    double last = 0;
    while (true) {
        const double now = Seconds(start);
        if (now >= o.seconds + drain) break;
        // A long stall is handed on as at most 0.1 seconds, so a bot does not leap after it; the
        // lower bound keeps the step above zero.
        const float dt = static_cast<float>(std::clamp(now - last, 1e-4, 0.1));
        last = now;
        for (auto& b : bots) {
            if (!b->started && now >= b->joinAt) StartBot(*b, o, bp);
            if (b->started && !b->left && now >= b->leaveAt) LeaveBot(*b);
            StepBot(*b, o, now, dt);
        }
        if (abuse) abuse->Step(now, o.seconds);
        const double spent = Seconds(start) - now;
        // Sleeps only for what is left of the turn. When the bots need more than 1/60 second the
        // loop runs on without a pause.
        if (spent < 1.0 / 60.0) std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / 60.0 - spent));
    }

    BotReport r;
    std::vector<double> echoes;
    for (auto& b : bots) {
        if (!b->abuse.empty()) {
            BotReport::Abuser a{b->abuse, b->dropped, b->joined ? "" : "never joined"};
            if (b->abuse == "spoofed-sender") {
                a.note = std::to_string(b->spoofEchoes) + " relayed under its own identity, " +
                         std::to_string(b->spoofWorked) + " under another";
                if (b->spoofWorked > 0) ++r.errors;
            }
            // The player's compact sync quantises its pose: a pose that is not finite is
            // never sent and a huge one is clamped, so the server has nothing to drop.
            if ((b->abuse == "nan-state" || b->abuse == "huge-state") && b->joined && !b->dropped)
                a.note = "the compact sync sent no bad value; still connected";
            r.abusers.push_back(a);
            continue;
        }
        if (b->joined) ++r.joined;
        else ++r.failedToJoin;
        if (b->dropped) ++r.droppedByServer;
        if (b->left && b->leaveAt < o.seconds) {
            ++r.leftEarly;
            if (b->abrupt) ++r.leftAbruptly;
        }
        r.messagesReceived += b->received;
        // Bots that left or were dropped may have had messages under way, which would otherwise be
        // counted as lost.
        if (!b->left && !b->dropped) {
            r.chatSent += b->sent;
            r.chatEchoed += b->echoed;
            echoes.insert(echoes.end(), b->echoTimes.begin(), b->echoTimes.end());
        }
    }
    // Comes after the tally, since it sets left on each remaining bot and would make them all look
    // like leavers.
    for (auto& b : bots) LeaveBot(*b);
    r.chatLost = r.chatSent - r.chatEchoed;
    r.echoP95 = Percentile(echoes, 0.95);
    if (abuse)
        for (auto& a : abuse->Results()) r.abusers.push_back(a);
    r.errors = logger->errors;
    Log::SetLogger(previousLog);
    TransportLog::SetLogger(previousTransportLog);
    return r;
}

std::string BotReport::ToJson() const {
    json j = {{"joined", joined},       {"failedToJoin", failedToJoin}, {"leftEarly", leftEarly},
              {"leftAbruptly", leftAbruptly}, {"droppedByServer", droppedByServer}, {"chatSent", chatSent},
              {"chatEchoed", chatEchoed}, {"chatLost", chatLost},       {"messagesReceived", messagesReceived},
              {"echoP95", echoP95},     {"errors", errors}};
    json a = json::array();
    for (auto& x : abusers) a.push_back({{"kind", x.kind}, {"dropped", x.dropped}, {"note", x.note}});
    j["abusers"] = a;
    return j.dump(1);
}

std::string BotReport::ToText() const {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "joins: %d (failed %d), left early: %d (abruptly %d), dropped by the server: %d\n"
                  "chat: sent %d, echoed %d, lost %d, echo p95 %.1f ms; messages received: %ld\n"
                  "errors logged: %d\n",
                  joined, failedToJoin, leftEarly, leftAbruptly, droppedByServer, chatSent, chatEchoed, chatLost,
                  echoP95 * 1000, messagesReceived, errors);
    std::string s = buf;
    // Kinds and notes have no fixed length, so they are appended to the string instead of going
    // through the buffer.
    for (auto& x : abusers) s += "abuse " + x.kind + ": " + (x.dropped ? "dropped" : "NOT dropped") + (x.note.empty() ? "" : " (" + x.note + ")") + "\n";
    return s;
}

}  // namespace brisko::bots
