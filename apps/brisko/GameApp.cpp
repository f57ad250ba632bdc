/*
 * Takes a run from command line to exit code: options are parsed and cross-checked, a session
 * builds the world, loads a scene and starts the network, then a loop steps the world until a
 * limit, a signal or the end of the demo. RunGame calls Begin, one of the loops, then End; when
 * Begin returns false its exit code ends the run with no loop. Signal handlers only set atomic
 * flags, which are polled between frames. The state dump reads the live singletons into one JSON
 * document, and start-up, dump, statistics and End share the network manager through its
 * singleton.
 */
#include "apps/brisko/GameApp.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "apps/brisko/Autopilot.h"
#include "apps/brisko/DemoLook.h"
#include "apps/brisko/DemoNarrator.h"
#include "apps/brisko/InputProbe.h"
#include "apps/brisko/SaveNotice.h"
#include "game/network/PlayerTrace.h"
#include "apps/brisko/ServerNeededNotice.h"
#include "apps/brisko/WindowRun.h"
#include "engine/anim/AnimTypes.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioTypes.h"
#include "engine/audio/SdlAudioDevice.h"
#include "engine/camera/CameraTypes.h"
#include "engine/core/JsonText.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderers.h"
#include "engine/render/WidgetInput.h"
#include "engine/ui/Widgets.h"
#include "engine/input/InputScript.h"
#include "engine/input/PlayerInput.h"
#include "engine/net/NetworkManager.h"
#include "game/ads/AdsTypes.h"
#include "game/ads/MobileAds.h"
#include "game/appearance/AppearanceTypes.h"
#include "game/appearance/SkinManager.h"
#include "game/character/CameraView.h"
#include "game/character/CharacterTypes.h"
#include "game/character/RobloxController.h"
#include "game/core/OverlayGate.h"
#include "game/course/CheckPoint.h"
#include "game/network/ConnectionMenuTypes.h"
#include "game/network/MenuConnectionToServer.h"
#include "game/network/ServerConnectButton.h"
#include "game/network/TestButtonSpawner.h"
#include "game/network/server/ConnectionSovler.h"
#include "game/course/CoinManager.h"
#include "game/course/LifeManager.h"
#include "game/course/Map.h"
#include "game/course/CourseTypes.h"
#include "game/course/PlayerSave.h"
#include "game/sea/SeaState.h"
#include "game/input/ControlTypes.h"
#include "game/input/InputSchemeSwitcher.h"
#include "game/network/ChatOnHead.h"
#include "game/network/ChatTexts.h"
#include "game/network/Chat.h"
#include "game/network/NetworkTypes.h"
#include "game/network/ObstacleNetworkManager.h"
#include "game/network/PlayerDrawnState.h"
#include "game/network/PlayerNetworkResolver.h"
#include "game/network/server/ServerConfigItem.h"
#include "apps/brisko/ServerLobby.h"
#include "game/network/server/LobbyTypes.h"
#include "game/sea/SeaTypes.h"
#include "game/character/fps/FirstPersonTypes.h"
#include "game/ui/FrontEndTypes.h"
#include "game/ui/LocalizationStrings.h"

namespace brisko {

namespace {
// The handlers below do nothing but store into these flags, because very little else is allowed
// inside a signal handler; logging, file writes and shutdown happen later on the main loop.
std::atomic<bool> g_quit{false};
std::atomic<int> g_signal{0};
std::atomic<bool> g_dumpNow{false};
void OnDumpSignal(int) { g_dumpNow = true; }
// The signal number is stored before the quit flag, so code that has seen g_quit also finds the
// number that End turns into its log message.
void OnSignal(int sig) {
    g_signal = sig;
    g_quit = true;
}

// Accepts a whole number from 0 to 100000000 and leaves out unchanged on failure. Any character
// after the digits refuses the text: for "12x" stol uses 2 of 3 characters, so the result is
// false. "-1" fails the range test.
bool ParseInt(const std::string& s, int& out) {
    try {
        size_t used = 0;
        long v = std::stol(s, &used);
        // The upper limit fits an int, so the cast below cannot lose digits even where long is
        // wider.
        if (used != s.size() || v < 0 || v > 100000000) return false;
        out = static_cast<int>(v);
        return true;
    } catch (...) {
        // stol throws when there is no digit at all, as with an empty string, and when the number
        // overflows long; both simply mean "not a number" to the callers.
        return false;
    }
}
}  // namespace

// This text is kept by hand beside ParseGameOptions, so an option added, removed or given another
// range there has to be changed here too.
std::string GameUsage() {
    return "usage: brisko [--headless] [--scene N|NAME] [--frames N] [--dump-state FILE] [--screenshot FILE]\n"
           "              [--input-script FILE]\n"
           "  --headless         run without a window\n"
           "  --scene N|NAME     start in this scene (build index or name)\n"
           "  --frames N         run N frames of 1/60 s as fast as possible, then exit\n"
           "  --frame-rate HZ    headless counted frames are 1/HZ s (a display of that rate)\n"
           "  --dump-state FILE  write the game state as JSON when the run ends (-: one line on standard output)\n"
           "  --trace-players FILE  write every networked player's position every frame (tests)\n"
           "  --screenshot FILE  write a PNG of the last frame (needs the window)\n"
           "  --input-script FILE  play timed device events from a JSON file (docs/input-script.md)\n"
           "  --autopilot        drive the character to the finish of the course (test and demo tool)\n"
           "  --touch            play with the touch controls; the mouse acts as one finger\n"
           "  --server           run the dedicated server (headless; reads server.cfg in the data folder)\n"
           "  --host             run a server with a local player in it\n"
           "  --connect HOST:PORT  join that game server (wss://HOST:PORT: over TLS, the certificate checked)\n"
           "  --ca-file FILE     with --connect wss://: trust this CA (PEM) besides the system's\n"
           "  --port N           the server's port (default: server.cfg's, 7777; 0 for --server: a free one)\n"
           "  --lobby URL        register the server in this lobby service (default: server.cfg's \"lobby\")\n"
           "  --lobby-project ID the project id sent to the lobby service\n"
           "  --public-address A the address players reach the server at, as listed (default 127.0.0.1)\n"
           "  --name NAME        the server's listed name (default: config.cfg's, else server.cfg's)\n"
           "  --alive-file FILE  the server rewrites FILE every second while it runs (a liveness probe)\n"
           "  --bind ADDRESS     the address the server listens on (default 0.0.0.0: every interface)\n"
           "  --per-address N    the server takes at most N connections from one address (default 32; 0: no cap)\n"
           "  --seconds S        run S seconds of real time, then exit\n"
           "  --map-picture      write map.json and map.png of the scene's land and water to the data folder, then exit\n"
           "  --directory URL    ask this server directory for the server list (repeatable; in place of\n"
           "                     the menu's own addresses)\n"
           "  --frame-stats FILE networked runs: write each frame's time and the bytes the server sent (JSON)\n";
}

// The number printed is the entry's position in the build list, counted from 0.
std::string SceneList(World& world) {
    std::string out = "scenes (--scene takes the number or the name):\n";
    const auto& list = world.sceneManager().buildList();
    for (size_t i = 0; i < list.size(); ++i) out += "  " + std::to_string(i) + "  " + list[i] + "\n";
    return out;
}

// Works in two passes: the loop reads the arguments one by one, then the checks after it compare
// options with each other, so their order on the command line does not matter. The first problem
// sets error and returns false, leaving out partly filled. A repeated option takes its last value,
// except --directory, which collects them.
bool ParseGameOptions(int argc, char** argv, GameOptions& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // as an option. It is taken whatever it looks like: "--scene --headless" gives a scene
        // named "--headless". A missing value sets error here, so callers only return false.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        if (a == "--headless") {
            out.headless = true;
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--scene") {
            if (!value(out.scene)) return false;
        } else if (a == "--frame-rate") {
            std::string v;
            int n = 0;
            if (!value(v)) return false;
            // Zero is refused because RunGame divides by the rate to get the length of a frame.
            if (!ParseInt(v, n) || n < 1 || n > 1000) {
                error = "--frame-rate needs a whole number of frames a second from 1 to 1000, got " + v;
                return false;
            }
            out.frameRate = n;
        } else if (a == "--frames") {
            std::string v;
            int n = 0;
            if (!value(v)) return false;
            if (!ParseInt(v, n)) {
                error = "--frames needs a whole number, got " + v;
                return false;
            }
            // An explicit 0 differs from leaving the option out: the headless counted loops then
            // run no frame, while without a value there is no frame limit.
            out.frames = n;
        } else if (a == "--dump-state") {
            if (!value(out.dumpState)) return false;
        } else if (a == "--trace-players") {
            if (!value(out.tracePlayers)) return false;
        } else if (a == "--screenshot") {
            if (!value(out.screenshot)) return false;
        } else if (a == "--autopilot") {
            out.autopilot = true;
        } else if (a == "--touch") {
            out.touch = true;
        } else if (a == "--map-picture") {
            out.mapPicture = true;
        } else if (a == "--input-script") {
            if (!value(out.inputScript)) return false;
        } else if (a == "--directory") {
            std::string url;
            if (!value(url)) return false;
            // rfind with start position 0 can only match at the beginning, so this is a "starts
            // with" test.
            if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
                error = "--directory needs an http:// or https:// URL, got " + url;
                return false;
            }
            out.directory.push_back(url);
        } else if (a == "--frame-stats") {
            if (!value(out.frameStats)) return false;
        } else if (a == "--server") {
            out.server = true;
        } else if (a == "--host") {
            out.host = true;
        } else if (a == "--connect") {
            std::string v;
            int p = 0;
            if (!value(v)) return false;
            out.connectTls = v.rfind("wss://", 0) == 0;
            if (out.connectTls) v.erase(0, 6);
            else if (v.rfind("ws://", 0) == 0) v.erase(0, 5);
            if (!ParseHostPort(v, out.connectHost, p, error)) return false;
            // The port is stored only after the host has been accepted, so a connectHost that is
            // not empty comes with a connectPort; StartNetwork reads the port without testing it.
            out.connectPort = p;
        } else if (a == "--ca-file") {
            if (!value(out.caFile)) return false;
        } else if (a == "--port") {
            std::string v;
            int n = 0;
            if (!value(v)) return false;
            // Zero passes for now, since --server may still follow on the command line; the check
            // after the loop refuses it for other modes.
            if (!ParseInt(v, n) || n < 0 || n > 65535) {
                error = "--port needs a port number from 1 to 65535 (0: a free one), got " + v;
                return false;
            }
            out.port = n;
        } else if (a == "--lobby") {
            if (!value(out.lobby)) return false;
        } else if (a == "--lobby-project") {
            if (!value(out.lobbyProject)) return false;
        } else if (a == "--public-address") {
            if (!value(out.publicAddress)) return false;
        } else if (a == "--name") {
            if (!value(out.serverName)) return false;
        } else if (a == "--alive-file") {
            if (!value(out.aliveFile)) return false;
        } else if (a == "--bind") {
            if (!value(out.bind)) return false;
        } else if (a == "--per-address") {
            std::string v;
            int n = 0;
            if (!value(v)) return false;
            if (!ParseInt(v, n) || n < 0 || n > 100000) {
                error = "--per-address needs a count from 0 (no cap) to 100000, got " + v;
                return false;
            }
            out.perAddress = n;
        } else if (a == "--seconds") {
            std::string v;
            if (!value(v)) return false;
            char* end = nullptr;
            double d = std::strtod(v.c_str(), &end);
            // Text left over after the number, as in "5s", is refused. Writing !(d > 0) instead of
            // d <= 0 also refuses NaN, for which every ordering comparison is false, and the upper
            // bound refuses infinity.
            if (v.empty() || *end != 0 || !(d > 0) || d > 1e7) {
                error = "--seconds needs a positive number, got " + v;
                return false;
            }
            out.seconds = d;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (!out.screenshot.empty() && out.headless) {
        error = "--screenshot needs the window; leave out --headless";
        return false;
    }
    // Each mode counts as 0 or 1, so any two of them add up to 2 or more. A filled connectHost
    // stands for --connect, because ParseHostPort refuses an empty host.
    if (int(out.server) + int(out.host) + int(!out.connectHost.empty()) > 1) {
        error = "--server, --host and --connect exclude each other";
        return false;
    }
    if (!out.caFile.empty() && !out.connectTls) {
        error = "--ca-file is for --connect wss://HOST:PORT";
        return false;
    }
    // This tests whether a port was given, not its value, so --port 0 without a server is refused
    // too.
    if (out.port && !out.server && !out.host) {
        error = "--port is for --server and --host (--connect takes HOST:PORT)";
        return false;
    }
    if ((out.server || out.host) && !out.scene.empty()) {
        error = "--server and --host play the online course; leave out --scene";
        return false;
    }
    if (!out.bind.empty() && !out.server && !out.host) {
        error = "--bind is for --server and --host";
        return false;
    }
    if (out.perAddress && !out.server && !out.host) {
        error = "--per-address is for --server and --host";
        return false;
    }
    // A player hosting a game must name a real port; only the dedicated server may let the system
    // pick one.
    if (out.port && *out.port == 0 && !out.server) {
        error = "--port 0 (a free port) is for --server";
        return false;
    }
    if (!out.server && (!out.lobby.empty() || !out.lobbyProject.empty() || !out.publicAddress.empty() ||
                        !out.serverName.empty() || !out.aliveFile.empty())) {
        error = "--lobby, --lobby-project, --public-address, --name and --alive-file are for --server";
        return false;
    }
    if (out.server) out.headless = true;  // a dedicated server never opens a window
    // The earlier --screenshot check ran before headless was forced on, so a server started with
    // --screenshot gets this message and not the advice to leave out --headless.
    if (out.server && !out.screenshot.empty()) {
        error = "--screenshot needs a player; the dedicated server has none";
        return false;
    }
    return true;
}

// Splits HOST:PORT, with an IPv6 address in brackets, and returns the host without them. host and
// port are written only when everything has passed; on failure error holds a message worded for
// --connect.
bool ParseHostPort(const std::string& text, std::string& host, int& port, std::string& error) {
    std::string h, p;
    // For "[a::b]:7777" the closing bracket is at 5, so the host is the 4 characters from 1,
    // "a::b", and the port starts at 7. The bracket must be followed directly by a colon.
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "--connect needs HOST:PORT, got " + text;
            return false;
        }
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else {
        size_t colon = text.rfind(':');
        // Exactly one colon is allowed here. In an IPv6 address without brackets nobody could tell
        // where the address ends and the port begins.
        if (colon == std::string::npos || text.find(':') != colon) {
            error = "--connect needs HOST:PORT (an IPv6 address in brackets), got " + text;
            return false;
        }
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
    }
    int n = 0;
    // 253 is the longest a DNS name can be in text form. An empty port fails in ParseInt, and port
    // 0 is refused because a client needs a real port to connect to.
    if (h.empty() || h.size() > 253 || !ParseInt(p, n) || n < 1 || n > 65535) {
        error = "--connect needs HOST:PORT with a port from 1 to 65535, got " + text;
        return false;
    }
    // The characters are read as unsigned because isalnum is undefined for negative values, which
    // bytes above 127 would be with a signed char. A colon can only get here from the bracket
    // form, the other form having been split at its single colon.
    for (unsigned char c : h)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_')) {
            error = "--connect: " + h + " is not a host name or address";
            return false;
        }
    host = h;
    port = n;
    return true;
}

// Begin calls this first, before the world exists and a scene is loaded. A new component of this
// app needs its own Register line at the end, under the name it is to be known by.
void RegisterGameTypes() {
    RegisterCoreTypes();
    RegisterUiTypes();
    RegisterPhysicsTypes();
    RegisterCourseTypes();
    RegisterCameraTypes();
    RegisterAnimTypes();
    RegisterAudioTypes();
    RegisterRenderTypes();
    RegisterInputTypes();
    RegisterCharacterTypes();
    RegisterFrontEndTypes();
    RegisterAdsTypes();
    RegisterAppearanceTypes();
    RegisterSeaTypes();
    RegisterFirstPersonTypes();
    RegisterControlTypes();
    RegisterNetworkGameTypes();
    RegisterLobbyTypes();
    RegisterConnectionMenuTypes();
    ComponentRegistry::Get().Register<DemoMouseLook>("DemoMouseLook");
    ComponentRegistry::Get().Register<DemoSpin>("DemoSpin");
    ComponentRegistry::Get().Register<DemoMonitor>("DemoMonitor");
    ComponentRegistry::Get().Register<DemoNarrator>("DemoNarrator");
    ComponentRegistry::Get().Register<InputProbe>("InputProbe").Method("OnMove", &InputProbe::OnMove);
}

namespace {

// The networked side of the state: who this process is and every player it sees.
nlohmann::ordered_json NetState(World& world) {
    nlohmann::ordered_json net;
    auto* m = ObstacleNetworkManager::singleton.get();
    // The order decides: the host test comes before the server and client tests, so a process that
    // answers yes to several of them is reported as host.
    const char* role = !m ? "offline" : m->isHost() ? "host" : m->isServer() ? "server" : m->isClient() ? "client" : "offline";
    net["role"] = role;
    // A server counts as connected as soon as it runs, with or without players.
    net["connected"] = m && (m->isServer() || m->IsClientConnected());
    net["reconnecting"] = m && m->IsClientReconnecting();
    // The round trip is converted from seconds to milliseconds, so 0.045 becomes 45. It is
    // reported only for a pure client; a host or server shows 0.
    net["rttMs"] = m && m->isClient() && !m->isServer() ? m->Rtt() * 1000.0 : 0.0;
    net["notice"] = m ? m->connectionNotice() : std::string();
    int count = 0;
    // A server counts its own players. Any other process takes the number the chat holds, and
    // without a chat the count stays 0.
    if (m && m->isServer()) count = m->CurrentPlayersCount();
    else if (Chat* chat = Chat::Instance.get()) count = chat->CurrentPlayers();
    net["playerCount"] = count;
    nlohmann::ordered_json players = nlohmann::ordered_json::array();
    for (auto* p : world.FindObjectsOfType<PlayerNetworkResolver>()) {
        if (p->netId() == 0) continue;  // not spawned (a template copy)
        const Vector3 at = p->transform().position();
        players.push_back({{"netId", p->netId()},
                           {"name", p->UserName()},
                           {"position", {at.x, at.y, at.z}},
                           {"isLocal", p->isLocalPlayer()},
                           {"moving", p->IsMoving()}});
        // The chat bubble over the head while it is up.
        ChatOnHead* head = p->GetComponentInChildren<ChatOnHead>(true);
        // The key is present for each listed player and is null while no bubble is up, so a reader
        // need not test for a missing key.
        players.back()["bubble"] = head && head->Bubble() ? nlohmann::ordered_json(*head->Bubble()) : nlohmann::ordered_json();
        // Adds to the entry just pushed, so it has to stay after the push_back above.
        PlayerDrawnState::AddTo(*p, players.back());
    }
    // Sorting by netId keeps the list in the same order from one dump to the next, whatever order
    // the world search returns. The template keyword is needed because the lambda's parameters are
    // of a deduced type.
    std::sort(players.begin(), players.end(),
              [](const auto& a, const auto& b) { return a["netId"].template get<uint32_t>() < b["netId"].template get<uint32_t>(); });
    net["players"] = players;
    // The name this process plays under, and the chat's name for its local player.
    net["localName"] = PlayerNetworkResolver::LocalUserName(world);
    net["chatLocalName"] = Chat::localPlayerName;
    return net;
}

}  // namespace

// Builds the document from whatever singletons exist at this moment. Many sections, such as
// player, lives, menu and sea, are left out when their object is absent, so readers must treat
// those keys as optional; net, chat and overlay are always there.
nlohmann::json DumpState(World& world) {
    nlohmann::ordered_json s;
    s["frame"] = world.time().frameCount;
    s["time"] = world.time().time;
    s["scene"] = {{"index", world.activeScene().buildIndex()}, {"name", world.activeScene().name()}};
    int coins = 0;
    // The scene's coin manager comes first. Without one the saved progress supplies the number,
    // and with neither the result is 0.
    if (CoinManager::Instance)
        coins = CoinManager::Instance->Coins();
    else if (PlayerSave::Instance)
        coins = PlayerSave::Instance->Progress().coins;
    s["coins"] = coins;
    if (PlayerSave::Instance) s["storedName"] = PlayerSave::Instance->Progress().USER_NAME_KEY;
    if (RobloxController* motor = RobloxController::Instance.get()) {
        const Transform& t = motor->transform();
        const Vector3 p = t.position();
        const Vector2 axis = motor->axisMove();
        CameraView* view = CameraView::Instance.get();
        // This assigns the whole player object, so the optional keys cameraYaw and hairShown have
        // to be added after it. Without a CameraView the view is reported as TrdPS.
        s["player"] = {{"position", {p.x, p.y, p.z}},
                       {"rotationY", t.eulerAngles().y},
                       {"grounded", motor->isGrounded()},
                       {"isJump", motor->isJump()},
                       {"view", ToString(view ? view->VState() : ViewState::TrdPS)},
                       {"axisMove", {axis.x, axis.y}}};
        if (Camera* cam = Camera::Main(world)) s["player"]["cameraYaw"] = cam->transform().eulerAngles().y;
        // The hair styles the played character shows (the block character's hair node).
        if (Transform* hair = t.Find("Model/Model/Head/Hair")) {
            nlohmann::json shown = nlohmann::json::array();
            for (size_t i = 0; i < hair->childCount(); ++i)
                if (hair->GetChild(i)->gameObject().activeSelf()) shown.push_back(hair->GetChild(i)->gameObject().name);
            s["player"]["hairShown"] = shown;
        }
    }
    if (InputProbe* probe = InputProbe::Instance.get()) s["input"] = probe->State();
    if (InputSchemeSwitcher* switcher = InputSchemeSwitcher::Instance.get()) {
        // touch is false until a scheme has been applied, even if the switcher already holds Touch
        // as its scheme.
        s["scheme"] = {{"applied", switcher->applied()},
                       {"touch", switcher->applied() && switcher->scheme() == InputSchemeSwitcher::Scheme::Touch}};
    }
    if (LifeManager* lives = LifeManager::Instance.get()) {
        s["lives"] = lives->lives();
        s["isDead"] = lives->isDead();
    }
    if (CheckPointManager* course = CheckPointManager::Instance.get()) {
        s["activeCheckpoint"] = course->ActiveIndex();
        nlohmann::json stored = nlohmann::json::array();
        if (PlayerSave* save = PlayerSave::Instance.get())
            stored = brisko::ParseJson(save->Progress().checkpoints);
        // The checkpoints are stored as JSON text. Text that does not parse becomes an empty
        // array, the same as when there is no save, so one damaged entry does not spoil the dump.
        s["availableCheckpoints"] = stored.is_discarded() ? nlohmann::json::array() : stored;
        s["won"] = course->IsWin;
        s["score"] = course->scoreTotal();
        s["progress"] = course->progress();
    }
    if (SkinManager* skins = SkinManager::Instance.get()) {
        // The look the local character wears now, as the catalogue holds it.
        nlohmann::json record = nlohmann::json::parse(skins->info().ToJson(), nullptr, false);
        s["appearance"] = {{"hair", skins->info().eqyuipedHair},
                           {"record", record.is_discarded() ? nlohmann::json() : record},
                           {"shopOpen", skins->panelOpen()}};
    }
    // The connection menu: the listed servers as shown, and where an attempt stands.
    for (MenuConnectionToServer* menu : world.FindObjectsOfType<MenuConnectionToServer>()) {
        nlohmann::json servers = nlohmann::json::array();
        for (TestButtonSpawner* list : world.FindObjectsOfType<TestButtonSpawner>()) {
            Transform* content = list->conten.get();
            // The test of content belongs to the loop condition, so a list without a content
            // object just adds no servers.
            for (size_t i = 0; content && i < content->childCount(); ++i) {
                GameObject& go = content->GetChild(i)->gameObject();
                // A destroyed entry can still hang under its parent for a while, so it is skipped
                // here; otherwise a list being rebuilt could show old and new entries together.
                if (go.IsDestroying()) continue;
                if (auto* b = go.GetComponent<ServerConnectButton>())
                    servers.push_back({{"name", b->serverName()}, {"fullness", b->fullnessText()}, {"addr", b->server().FullAddress()}});
            }
        }
        NetworkManager* manager = menu->manager();
        s["menu"] = {{"servers", servers},
                     {"queued", menu->queued().size()},
                     {"seconds", menu->seconds()},
                     {"waiting", menu->isWaitingShown()},
                     {"failed", menu->isErrorShown()},
                     {"connecting", manager && manager->IsClientConnecting()},
                     {"connected", manager && manager->IsClientConnected()}};
        break;
    }
    nlohmann::json overlay = nlohmann::json::array();
    // Walks the overlay members by number, so the values of the enum must run from 0 to
    // kMemberCount - 1 without gaps. Only those that are up are listed.
    for (int m = 0; m < OverlayGate::kMemberCount; ++m)
        if (OverlayGate::IsUp(static_cast<OverlayMember>(m))) overlay.push_back(OverlayGate::Name(static_cast<OverlayMember>(m)));
    s["overlay"] = overlay;
    // Compares addresses, not texts: Strings() has to return a reference to the very table that
    // StringsEn() returns for the language to count as English. Any other table is reported as
    // "ru".
    s["language"] = &LocalizationStrings::Strings() == &LocalizationStrings::StringsEn() ? "en" : "ru";
    if (auto sea = SeaState(world); !sea.is_null()) s["sea"] = sea;
    s["serverNeeded"] = static_cast<bool>(world.FindByPath("ServerNeeded"));
    s["net"] = NetState(world);
    // The chat panel's lines, oldest first.
    nlohmann::ordered_json chat = nlohmann::ordered_json::array();
    if (ChatTexts* panel = ChatTexts::Instance.get())
        for (const auto& line : panel->Lines()) chat.push_back({{"name", line.name}, {"text", line.text}, {"sender", line.sender}});
    s["chat"] = chat;
    if (ChatTexts* panel = ChatTexts::Instance.get())
        s["chatPanel"] = {{"open", panel->_chatIsOpen}, {"mobile", panel->IsMobile}, {"hint", panel->ShownHint()}};
    // Going through text turns the ordered document into the plain JSON type, which sorts object
    // keys by name. The order in which keys are set above therefore does not survive; only arrays
    // keep theirs.
    return nlohmann::json::parse(s.dump());
}

// Writes the state either as one line on standard output or as an indented file. The file is
// written under a temporary name and then renamed, so a reader polling for it does not meet half a
// document. Failures are logged here; the caller only gets false.
static bool WriteState(World& world, const std::string& file) {
    if (file == "-") {
        // One line on standard output (the browser's console), for a reader that has no files.
        std::printf("brisko-state: %s\n", DumpState(world).dump().c_str());
        // Output to a pipe is usually buffered in blocks, so without the flush a waiting reader
        // might see the line only when the process exits.
        std::fflush(stdout);
        return true;
    }
    auto text = nlohmann::ordered_json::parse(DumpState(world).dump()).dump(2);
    std::string tmp = file + ".tmp";
    {
        // The block around the stream closes it before the rename, so the file is complete by the
        // time it gets its final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            Log::Error("Cannot write the state file {0}", file);
            return false;
        }
        out << text << "\n";
        // The flush pushes buffered text out while the result can still be tested. A full disk
        // shows up here, whereas an error during the destructor's close would go unnoticed.
        if (!out.flush()) {
            Log::Error("Cannot write the state file {0}", file);
            return false;
        }
    }
    // On POSIX systems rename replaces an existing file in one step, so a reader gets the old
    // state or the new one.
    if (std::rename(tmp.c_str(), file.c_str()) != 0) {
        Log::Error("Cannot write the state file {0}", file);
        return false;
    }
    return true;
}

namespace {

// Frame times of a networked run (for the server benchmarks): when each frame began, how
// long it took, and the server's bytes sent so far; written when the run ends.
class FrameStats {
public:
    // An empty file name switches recording off: Add and the destructor then return at once, and
    // RunGame can create the object without asking whether statistics are wanted.
    explicit FrameStats(std::string file) : _file(std::move(file)) {}
    // The file is written when the object leaves its scope, which in RunGame is the end of the
    // networked branch, before End stops the lobby and saves the progress.
    ~FrameStats() {
        if (_file.empty()) return;
        nlohmann::json doc = {{"frames", _frames}, {"peakRssKiB", PeakRssKiB()}};
        const std::string tmp = _file + ".tmp";
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the rename.
        std::ofstream(tmp) << doc.dump();
        std::rename(tmp.c_str(), _file.c_str());
    }
    // Stores one array per frame: start in seconds since the run began, duration in milliseconds,
    // and bytes sent. The last is a running total, so the traffic of one frame is the difference
    // from the entry before; a process that is not a server records 0. Memory grows with each
    // recorded frame.
    void Add(double at, double ms) {
        if (_file.empty()) return;
        auto* m = ObstacleNetworkManager::singleton.get();
        _frames.push_back({at, ms, m && m->isServer() ? m->ServerBytesSent() : 0});
    }

private:
    // Reads the peak resident memory that Linux reports. The label is 6 characters long, and atol
    // skips the blanks after it and stops at the unit, so "VmHWM:   52340 kB" gives 52340. Where
    // the file or the line does not exist the result is 0.
    static long PeakRssKiB() {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }
    std::string _file;
    // Starts as an empty array, so a run without frames writes [] and not null.
    nlohmann::json _frames = nlohmann::json::array();
};

// Makes the game's network manager (kept across scene loads) unless the scene has one.
ObstacleNetworkManager* EnsureNetworkManager(World& world) {
    // The scene has to be loaded before this call, or a manager placed in it would not be found
    // and a second one would be made from the template.
    if (auto* m = ObstacleNetworkManager::singleton.get()) return m;
    auto tpl = world.LoadTemplate("NetworkManager");
    // A missing template, a failed instantiation and a missing component all end as a null m, so
    // one message below covers the three cases.
    GameObject* go = tpl ? world.Instantiate(*tpl) : nullptr;
    auto* m = go ? go->GetComponent<ObstacleNetworkManager>() : nullptr;
    if (!m) Log::Error("The network manager template (assets/templates/NetworkManager.json) could not be made");
    return m;
}

// Copies options and configuration into the manager and then starts it; each setting must be in
// place before its Start call. For a server or host, true means it is listening. For a client it
// only means that the attempt has begun, and the listeners report how it went.
bool StartNetwork(World& world, const GameOptions& options, const ServerConfigItem& config, const std::filesystem::path& dataDir) {
    ObstacleNetworkManager* m = EnsureNetworkManager(world);
    if (!m) return false;
    if (options.server || options.host) {
        if (config.UseWss) {
            if (config.WssCertificateFile.empty() || config.WssKeyFile.empty()) {
                Log::Error("server.cfg has \"usewss\": true but no {0}", config.WssCertificateFile.empty() ? "\"wsscert\"" : "\"wsskey\"");
                return false;
            }
            // Certificate and key names are taken relative to the data folder. Joining with an
            // absolute path yields that path unchanged, so files elsewhere work too.
            m->serverTlsCertificate = (dataDir / config.WssCertificateFile).string();
            m->serverTlsKey = (dataDir / config.WssKeyFile).string();
        }
        // A port from the command line wins over server.cfg, including an explicit 0. That is why
        // the log line below asks ServerPort() for the port really in use instead of printing
        // m->port.
        m->port = options.port ? *options.port : config.ListenPort();
        if (!options.bind.empty()) m->serverBindAddress = options.bind;
        if (options.perAddress) m->transportLimits.maxConnectionsPerAddress = *options.perAddress;
        // A negative MaxPlayers in the configuration is raised to 0.
        m->maxConnections = std::max(config.MaxPlayers, 0);  // one more is told the server is full
        const bool ok = options.server ? m->StartServer() : m->StartHost();
        if (!ok) {
            Log::Error("The server could not start on {0}:{1}: {2}", m->serverBindAddress, m->port, m->serverStartError());
            return false;
        }
        Log::Info("Server \"{0}\" listening on {1}:{2}{3}, at most {4} players", config.ServerName, m->serverBindAddress,
                  m->ServerPort(), config.UseWss ? " (wss)" : "", config.MaxPlayers);
        return true;
    }
    m->networkAddress = options.connectHost;
    m->port = *options.connectPort;
    m->clientUseTls = options.connectTls;
    m->clientTlsCaFile = options.caFile;
    // The listeners are added before StartClient, so an early failure is reported as well. They
    // hold copies of host and port because they run long after this function has returned.
    m->clientError.AddListener(m, [host = options.connectHost, port = *options.connectPort](TransportError, std::string text) {
        Log::Error("Lost the server at {0}:{1}: {2}", host, port, text);
    });
    m->clientConnected.AddListener(m, [host = options.connectHost, port = *options.connectPort] {
        Log::Info("Connected to {0}:{1}", host, port);
    });
    Log::Info("Connecting to {0}:{1}{2}", options.connectHost, *options.connectPort, options.connectTls ? " (wss)" : "");
    m->StartClient();
    return true;
}

}  // namespace

// Two frames let every object start and every collider reach the physics world first.
static int MakeMapPicture(World& world) {
    world.Frame(1.0 / 60);
    world.Frame(1.0 / 60);
    Map* map = world.CreateGameObject("Map")->AddComponent<Map>();
    // The picture is not attempted if the JSON could not be written. The result is a process exit
    // code, so success is 0.
    const bool ok = map->CreateTextureJSON() && map->CreateTexture();
    return ok ? 0 : 1;
}

GameSession::GameSession(const GameOptions& options) : _options(options) {}

GameSession::~GameSession() = default;

// Valid only once Begin has made the world; before that, and after a Begin that failed early, the
// pointer is empty.
World& GameSession::world() { return *_world; }

// Prepares everything up to the first frame. False means that there is nothing to run, with the
// reason in the exit code: 2 for an unusable input script, 1 for other failures, and 0 when a map
// picture was made successfully. Type registration, touch mode and runtime kind come before the
// world is created, and the network is started after the scene is loaded.
bool GameSession::Begin() {
    const GameOptions& options = _options;
    RegisterGameTypes();
    if (options.touch) {
        Application::SetTouchScreen(true);
        Application::SetMouseAsFinger(true);
    }
    std::vector<InputScriptEvent> script;
    // The script is read before the world exists, so a broken file ends the run before any scene
    // is loaded.
    if (!options.inputScript.empty()) {
        std::string error;
        if (!LoadInputScript(options.inputScript, script, error)) {
            std::fprintf(stderr, "brisko: --input-script: %s\n", error.c_str());
            _exitCode = 2;
            return false;
        }
    }
    if (!options.directory.empty()) ConnectionSovler::directoryOverride = options.directory;
    auto dataDir = PersistentDataPath();
    if (options.server || options.host) {
        std::string error;
        // server.cfg is read, or created if missing, only for a server or host; other runs do not
        // touch the file and leave _serverConfig as it was constructed.
        if (!ServerConfigItem::LoadOrCreate(dataDir / "server.cfg", _serverConfig, error)) {
            std::fprintf(stderr, "brisko: the server configuration is unusable: %s\n", error.c_str());
            _exitCode = 1;
            return false;
        }
        // A host is left out on purpose of this branch, since it also has a local player.
        if (options.server) Application::SetRuntimeKind(RuntimeKind::Server);
    }
    WorldOptions wo;
    wo.prefs = std::make_unique<FilePrefs>(dataDir / "prefs.json");
    // The steady clock gives a different seed from run to run, so anything drawn from it does not
    // repeat between runs, not even with the same input script.
    wo.seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    _world = std::make_unique<World>(std::move(wo));
    World& world = *_world;
    // A dedicated server draws nothing: its players' poses are nobody's to see.
    world.SetUnseen(options.server);
    Log::Info("Brisko starting: data in {0}, assets in {1}", dataDir.string(), world.assetsDir().string());
    if (!options.inputScript.empty()) {
        // The count has to be read before the move below, which hands the events to the script
        // player.
        Log::Info("Input script {0}: {1} events", options.inputScript, script.size());
        // A press clicks the named button the way a person would: only while it is shown.
        world.AddSystem(std::make_unique<InputScriptPlayer>(std::move(script), [](World& w, const std::string& name) {
            Button* button = FindPressableButton(w, name);
            if (button) button->Click();
            // The result tells the script player whether a button of that name could be pressed at
            // this moment.
            return button != nullptr;
        }));
    }
    // Widgets take presses from the input devices, headless too (input scripts click them
    // at window pixels of the default 1280x720 window).
    WidgetInput::Ensure(world);
    world.AddSystem(std::make_unique<SaveNotice>());
    if (!options.tracePlayers.empty()) world.AddSystem(std::make_unique<PlayerTrace>(options.tracePlayers));
    if (!options.server) world.AddSystem(std::make_unique<ServerNeededNotice>());
    if (options.autopilot) {
        auto pilot = std::make_unique<Autopilot>();
        // The world takes over the pilot, and this plain pointer stays behind so that Finished can
        // ask it. It must not be used after the world is gone.
        _autopilot = pilot.get();
        world.AddSystem(std::move(pilot));
    }
    // Sound goes to the speakers only with a window; headless runs mix into a null device.
    if (!options.headless && !options.mapPicture) {
        // If no device can be opened the run continues without setting one, so missing sound
        // hardware does not stop the game.
        if (auto device = OpenSdlAudioDevice()) AudioSystem::For(world).SetDevice(std::move(device));
    }

    // A plain start opens the menu, the first scene of the build list; a server plays the
    // online course.
    std::string scene = options.scene.empty() ? "0" : options.scene;
    if (options.server || options.host) scene = ObstacleNetworkManager::kOnlineScene;
    int index = 0;
    // A scene given purely in digits is taken as a build index: "3" loads by number, while
    // "Level3" fails in ParseInt and loads by name. A scene whose name is only digits can
    // therefore not be reached by that name.
    bool byIndex = ParseInt(scene, index);
    Scene& loaded = byIndex ? world.LoadSceneNow(index) : world.LoadSceneNow(scene);
    // Both signs together mean that loading failed. A scene outside the build list also has a
    // negative index, but its own name lets it pass.
    if (loaded.buildIndex() < 0 && loaded.name() == "Untitled") {
        Log::Error("Scene {0} could not be loaded", scene);
        _exitCode = 1;
        return false;
    }
    Log::Info("Scene {0} (build index {1}) loaded", loaded.name(), loaded.buildIndex());
    // This runs after the scene has been loaded, because EnsureNetworkManager prefers a manager
    // that the scene already holds.
    if (options.networked() && !StartNetwork(world, options, _serverConfig, dataDir)) {
        _exitCode = 1;
        return false;
    }
    if (options.mapPicture) {
        _exitCode = MakeMapPicture(world);
        // The picture is finished at this point, so false is returned even on success and RunGame
        // leaves without running a loop or End.
        return false;
    }
    if (options.server) {
        ServerLobbyOptions lo;
        // A value from the command line replaces the one in server.cfg for this run. The name and
        // public address are passed on as given, next to the configuration itself.
        lo.lobbyUrl = options.lobby.empty() ? _serverConfig.LobbyUrl : options.lobby;
        lo.projectId = options.lobbyProject.empty() ? _serverConfig.LobbyProject : options.lobbyProject;
        lo.publicAddress = options.publicAddress;
        lo.name = options.serverName;
        lo.aliveFile = options.aliveFile;
        _lobby = std::make_unique<ServerLobby>(world, *ObstacleNetworkManager::singleton, _serverConfig, lo);
    }
    // The window going to the background and back is the advertising layer's app state.
    Application::focusChanged().AddListener([](bool focused) { AppStateObserver::Notify(!focused); });
    return true;
}

// exchange reads and clears the request in one step, so several signals arriving between two calls
// produce one file and none is handled twice. A request is also cleared when no dump file was
// named, and then nothing is written.
void GameSession::AfterFrame() {
    if (g_dumpNow.exchange(false) && !_options.dumpState.empty()) WriteState(*_world, _options.dumpState);
    if (_lobby) _lobby->AfterFrame();
}

// Without --autopilot this stays false, so a counted run uses up all its frames.
bool GameSession::Finished() const { return _autopilot && _autopilot->finished(); }

// Shuts down in a fixed order: log the reason, stop the lobby, save the progress, write the state.
// The result is the exit code: 1 if the state file failed, 3 if only the save failed, otherwise 0.
int GameSession::End() {
    World& world = *_world;
    if (auto* m = ObstacleNetworkManager::singleton.get(); m && (m->isServer() || m->isClient())) {
        const int sig = g_signal;
        // g_signal is still 0 when a limit or the end of the demo stopped the loop, which gives
        // the last text.
        const char* why = sig == SIGTERM ? "stopped by SIGTERM" : sig == SIGINT ? "stopped by SIGINT" : "the run ended";
        if (m->isServer()) Log::Info("Server stopping ({0}): {1} players disconnected", why, m->CurrentPlayersCount());
        else Log::Info("Leaving the server ({0})", why);
    }
    if (_lobby) _lobby->Stop(world);  // the lobby goes before the server does
    // Whatever is not yet in the file reaches it now; a run whose progress could not be
    // saved does not end as a success.
    bool saveFailed = false;
    if (!world.prefs().Save()) {
        Log::Error("The progress of this run could not be saved: {0}", world.prefs().saveProblem());
        // The failure is only remembered here, so that the state file is still written for whoever
        // examines the run.
        saveFailed = true;
    }
    if (!_options.dumpState.empty()) {
        if (!WriteState(world, _options.dumpState)) return 1;
        if (_options.dumpState != "-") Log::Info("State written to {0}", _options.dumpState);
    }
    Log::Info("Brisko stopped after {0} frames", world.time().frameCount);
    return saveFailed ? 3 : 0;
}

// Returns the seconds since the previous call. The first call has nothing to measure from and
// returns 1/60, so loading time does not become one huge first step. The steady clock does not run
// backwards, so the result is not negative.
double FrameClock::Tick() {
    const auto now = std::chrono::steady_clock::now();
    const double dt = _started ? std::chrono::duration<double>(now - _last).count() : 1.0 / 60.0;
    _started = true;
    _last = now;
    return dt;
}

int RunGame(const GameOptions& options) {
    // The handlers are installed before Begin, so an interrupt during loading is remembered in
    // g_quit and the headless loops then stop before their first frame.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // SIGUSR1 writes the state file now (a look at a running game, without stopping it).
    std::signal(SIGUSR1, OnDumpSignal);
    GameSession session(options);
    if (!session.Begin()) return session.exitCode();
    World& world = session.world();
    auto afterFrame = [&] { session.AfterFrame(); };
    // Counted frames are exact steps of 1/60 s; every other run follows the real clock.
    const double step = 1.0 / 60.0;
    if (!options.headless) {
        WindowRunOptions wr;
        wr.frames = options.frames;
        wr.seconds = options.seconds;
        wr.realTime = options.networked();
        wr.afterFrame = afterFrame;
        // A screenshot without a limit would leave the window running with no last frame to
        // capture, so one frame is set as the limit.
        if (!options.screenshot.empty() && !wr.frames && !wr.seconds) wr.frames = 1;
        wr.screenshot = options.screenshot;
        if (int code = RunWindowed(world, wr, g_quit); code != 0) return code;
    } else if (options.frames && !options.networked() && !options.seconds) {
        const auto start = std::chrono::steady_clock::now();
        int done = 0;
        while (done < *options.frames && !g_quit) {
            // Game time advances by the same amount however long the frame takes to compute: 120
            // frames cover 2 s at a rate of 60 and 4 s at a rate of 30.
            world.Frame(1.0 / options.frameRate);
            ++done;
            if (session.Finished()) break;  // the course is done: no need to idle
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The figure the browser benchmark compares with.
        Log::Info("Simulated {0} frames in {1} ms: {2} ms a frame", done, ms, done ? ms / done : 0.0);
    } else if (options.networked() || options.seconds) {
        // Peers live in real time: frames are paced at 60 a second, counted or timed.
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        // Without --seconds the limit is so large that it is not reached, which saves a separate
        // test in the loop.
        const double limit = options.seconds.value_or(1e18);
        FrameStats stats(options.frameStats);
        FrameClock clock;
        // A missing frame count leaves this condition to g_quit alone. If both --frames and
        // --seconds are given, whichever is reached first ends the run.
        for (int i = 0; !g_quit && (!options.frames || i < *options.frames); ++i) {
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= limit) break;
            const auto frameStart = std::chrono::steady_clock::now();
            const double dt = clock.Tick();
            world.Frame(options.frames ? step : dt);
            // Taken before afterFrame and the sleep, so the figure covers the work of world.Frame
            // and not state writing or waiting.
            stats.Add(std::chrono::duration<double>(frameStart - start).count(),
                      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
            afterFrame();
            // The next start is counted from the previous one, not from now, so a frame that ran a
            // little late is followed by a shorter sleep and the average stays close to 60 a
            // second.
            next += std::chrono::microseconds(16667);
            auto now = std::chrono::steady_clock::now();
            // With the schedule 250 ms behind, the loop starts afresh from now. At 50 ms behind it
            // keeps the old schedule and catches up by running about three frames without
            // sleeping.
            if (next < now - std::chrono::milliseconds(100)) next = now;  // after a stall, do not race to catch up
            std::this_thread::sleep_until(next);
        }
    } else {
        // Real time, until the demo ends or the player stops it.
        auto next = std::chrono::steady_clock::now();
        FrameClock clock;
        // The narrator reports the end through a static flag, so the loop needs no pointer to it;
        // in a scene without a narrator only a signal ends this loop.
        while (!g_quit && !DemoNarrator::Finished()) {
            world.Frame(clock.Tick());
            afterFrame();
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
    }
    return session.End();
}

}  // namespace brisko
