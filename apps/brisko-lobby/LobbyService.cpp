#include "apps/brisko-lobby/LobbyService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "apps/brisko-lobby/PortProbe.h"
#include "engine/core/JsonText.h"

namespace brisko::lobby {

namespace {

// Error texts cut a long key at 40 bytes, which can split a UTF-8 character. The replace handler
// writes a substitute there, where dump would otherwise throw. A null body, as in the 204 replies,
// sends no content.
void Send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    if (!reply.body.is_null())
        res.set_content(reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& reason) { Send(res, Reply::Error(status, reason)); }

/// nlohmann's own document builder, which also keeps the path of members it is in, so a
/// number out of range can be reported with the member that held it.
class BodyParser : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

public:
    explicit BodyParser(nlohmann::json& out) : Base(out, false) {}
    bool start_object(std::size_t n) {
        _path.emplace_back();
        return Deeper() && Base::start_object(n);
    }
    bool key(std::string& k) {
        _path.back() = k;
        return Base::key(k);
    }
    bool end_object() {
        _path.pop_back();
        return Base::end_object();
    }
    bool start_array(std::size_t n) {
        _path.emplace_back("[]");
        return Deeper() && Base::start_array(n);
    }
    bool end_array() {
        _path.pop_back();
        return Base::end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string& token, const Exception& e) {
        std::string what = e.what();
        if (e.id == 406) {  // a number the parser cannot hold (1e400): out of range
            std::string member;
            for (const auto& part : _path) member += (member.empty() || part == "[]" ? "" : ".") + part;
            error = member.empty() ? "a number is out of range: " + token.substr(0, 40)
                                   : "\"" + member.substr(0, 200) + "\" is out of range: " + token.substr(0, 40);
        } else {
            // The parser's own words name the byte where the text went wrong.
            auto at = what.find("parse error");
            error = "the body is not valid JSON: " + (at == std::string::npos ? what : what.substr(at));
        }
        return false;
    }
    std::string error;

private:
    bool Deeper() {
        if (_path.size() <= kMaxJsonDepth) return true;
        error = "the body nests values more than " + std::to_string(kMaxJsonDepth) + " levels deep";
        return false;
    }
    std::vector<std::string> _path;
};

/// Parses a request body; an empty body reads as null when allowed.
bool ParseBody(const httplib::Request& req, httplib::Response& res, nlohmann::json& out, bool emptyIsNull) {
    if (req.body.empty() && emptyIsNull) {
        out = nullptr;
        return true;
    }
    BodyParser parser(out);
    if (nlohmann::json::sax_parse(req.body, &parser) && parser.error.empty()) return true;
    SendError(res, 400, parser.error.empty() ? "the body is not valid JSON" : parser.error);
    return false;
}

/// Caller text made safe for a log line: control characters (C0, DEL, C1) and backslashes
/// escaped, so a name cannot forge a line or send a terminal escape.
std::string Printable(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            unsigned char d = static_cast<unsigned char>(text[++i]);
            out += std::string("\\u00") + hex[d >> 4] + hex[d & 15];
        } else out += static_cast<char>(c);
    }
    return out;
}

std::string BearerToken(const httplib::Request& req) {
    auto auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (auth.compare(0, prefix.size(), prefix) != 0) return "";
    return auth.substr(prefix.size());
}

const char* ReasonFor(int status) {
    switch (status) {
        case 400: return "bad request";
        case 404: return "no such path";
        case 405: return "method not allowed";
        case 413: return "the body is larger than the service accepts";
        case 414: return "the request line is too long";
        default: return "request failed";
    }
}

/// The API's paths; with --web every other path is a file of the page.
bool IsApiPath(const std::string& path) {
    auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
    return path == "/servers" || path == "/health" || path == "/report" || path == "/lobbies" || starts("/lobbies/") ||
           starts("/auth/") || starts("/test/");
}

}  // namespace

double ServiceClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count() + _offset.load();
}

// A failed exchange reloads current, so the sum is made again from the newest offset and
// concurrent steps add up: 10 and 5 at once give 15.
void ServiceClock::Advance(double seconds) {
    double current = _offset.load();
    while (!_offset.compare_exchange_weak(current, current + seconds)) {
    }
}

// Member order matters: _options and _clock are declared before _store, so the limits are set and
// the clock exists when the store is built.
LobbyService::LobbyService(ServiceOptions options)
    : _options(std::move(options)), _store(_options.limits, [this] { return _clock.Now(); }) {}

LobbyService::~LobbyService() { Stop(); }

bool LobbyService::LoadState(std::string* error) {
    const auto file = StateFile();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path().empty() ? "." : file.parent_path(), ec);
    if (ec) {
        *error = "cannot create the data folder " + file.parent_path().string() + ": " + ec.message();
        return false;
    }
    std::string why;
    auto openFresh = [&](const std::string& reason) {
        // Keep the unreadable database for a look later, and start empty rather than not at all.
        _db.reset();
        auto aside = file;
        aside += ".broken";
        std::filesystem::rename(file, aside, ec);
        for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(file.string() + side, ec);
        std::cerr << "Lobby state " << file.string() << " is unreadable (" << reason << "); kept as " << aside.string()
                  << ", starting empty" << std::endl;
        _db = std::make_unique<StateDb>();
        return _db->Open(file, error);
    };
    _db = std::make_unique<StateDb>();
    bool notADatabase = false;
    if (!_db->Open(file, &why, &notADatabase)) {
        if (!notADatabase) {
            *error = why;
            return false;
        }
        if (!openFresh(why)) return false;
    }
    nlohmann::json doc;
    if (!_db->Load(doc, &why) || !_store.Restore(doc, &why)) {
        if (!openFresh(why)) return false;
    } else if (_store.LobbyCount() + _store.PlayerCount() > 0) {
        std::cout << "Loaded " << _store.LobbyCount() << " lobbies and " << _store.PlayerCount() << " players from "
                  << file.string() << std::endl;
    }
    // The state file of earlier versions, taken in once.
    const auto legacy = _options.dataDir / "lobby-state.json";
    if (_db->Empty() && std::filesystem::exists(legacy, ec)) {
        std::ifstream in(legacy, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto old = brisko::ParseJson(text.str());
        if (!old.is_discarded() && _store.Restore(old, &why) && _db->Write(_store.Everything(), &why)) {
            std::filesystem::rename(legacy, legacy.string() + ".imported", ec);
            std::cout << "Took in " << _store.LobbyCount() << " lobbies and " << _store.PlayerCount() << " players from "
                      << legacy.string() << std::endl;
        } else {
            std::cerr << "Cannot take in " << legacy.string() << " (" << (old.is_discarded() ? "not valid JSON" : why)
                      << "); left as it is" << std::endl;
            _store.Restore(nlohmann::json{{"version", 1}, {"nextSeq", 1}, {"players", nlohmann::json::array()},
                                          {"lobbies", nlohmann::json::array()}},
                           nullptr);
        }
    }
    _store.SetJournal([this](const StoreChanges& changes, std::string* why) { return _db->Write(changes, why); });
    return true;
}

std::filesystem::path LobbyService::StateFile() const {
    const std::string prefix = "sqlite:";
    if (_options.store.rfind(prefix, 0) == 0) return _options.store.substr(prefix.size());
    return _options.dataDir / "lobby-state.sqlite";
}

bool LobbyService::Take(std::map<std::string, Bucket>& table, const std::string& key, double rate, double burst,
                        double* wait) {
    if (_options.requestsPerSecond <= 0) return true;
    std::lock_guard lock(_rateMutex);
    const double now = _clock.Now();
    if (table.size() > 50000) table.clear();  // bounded: a flood of new keys only resets the table
    auto [it, fresh] = table.try_emplace(key, Bucket{burst, now});
    Bucket& b = it->second;
    b.tokens = std::min(burst, b.tokens + (now - b.at) * rate);
    b.at = now;
    if (b.tokens < 1) {
        if (wait) *wait = (1 - b.tokens) / rate;
        return false;
    }
    b.tokens -= 1;
    return true;
}

bool LobbyService::SameAddress(const std::string& a, const std::string& b) {
    // Both as 16-byte IPv6 (an IPv4 address as ::ffff:a.b.c.d); a host name matches nothing.
    auto parse = [](const std::string& text, in6_addr& out) {
        in_addr v4{};
        if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
            out = in6_addr{};
            out.s6_addr[10] = out.s6_addr[11] = 0xff;
            std::memcpy(out.s6_addr + 12, &v4, 4);
            return true;
        }
        return ::inet_pton(AF_INET6, text.c_str(), &out) == 1;
    };
    in6_addr x{}, y{};
    return parse(a, x) && parse(b, y) && std::memcmp(&x, &y, sizeof x) == 0;
}

std::string LobbyService::AddressKey(const std::string& address) {
    // An IPv6 host holds a whole /64: its addresses count as one.
    in6_addr a6{};
    if (address.find(':') != std::string::npos && ::inet_pton(AF_INET6, address.c_str(), &a6) == 1 &&
        !IN6_IS_ADDR_V4MAPPED(&a6)) {
        std::memset(a6.s6_addr + 8, 0, 8);
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &a6, text, sizeof text);
        return std::string(text) + "/64";
    }
    return address;
}

void LobbyService::Routes() {
    auto& http = *_http;
    http.set_payload_max_length(_options.maxBodyBytes);
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    http.set_keep_alive_timeout(5);
    http.set_tcp_nodelay(true);

    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Keyed by the peer's address, which a caller cannot choose, never by a claimed token.
        const bool testCall = _options.testClock && req.path == "/test/clock";  // a test steps time past a limit
        if (testCall || Take(_buckets, AddressKey(req.remote_addr), _options.requestsPerSecond, _options.requestBurst)) {
            if (!_web || IsApiPath(req.path)) return httplib::Server::HandlerResponse::Unhandled;
            _web->Answer(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        res.set_header("Retry-After", "1");
        SendError(res, 429, "too many requests: at most " + std::to_string(static_cast<int>(_options.requestsPerSecond)) +
                                " per second");
        return httplib::Server::HandlerResponse::Handled;
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) SendError(res, res.status, ReasonFor(res.status));
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        SendError(res, 500, "internal error");
    });

    // Every lobby call carries the token from the sign-in.
    auto authed = [this](auto handler) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            std::string player = _store.Authenticate(BearerToken(req));
            if (player.empty()) return SendError(res, 401, "missing or unknown token");
            handler(player, req, res);
        };
    };

    http.Post("/auth/anonymous", [this](const httplib::Request& req, httplib::Response& res) {
        double wait = 0;
        if (!Take(_signInBuckets, AddressKey(req.remote_addr), _options.signInsPerMinute / 60.0, _options.signInsPerMinute,
                  &wait)) {
            res.set_header("Retry-After", std::to_string(static_cast<int>(std::ceil(wait))));
            return SendError(res, 429, "too many sign-ins from this address: at most " +
                                           std::to_string(static_cast<int>(_options.signInsPerMinute)) + " a minute");
        }
        std::string why;
        auto signIn = _store.SignInAnonymously(&why);
        if (!signIn) return SendError(res, 503, why);
        Send(res, Reply{200, Json{{"playerId", signIn->playerId}, {"token", signIn->token}}});
    });
    http.Post("/lobbies/query", authed([this](const std::string& player, const httplib::Request& req, httplib::Response& res) {
        nlohmann::json body;
        if (ParseBody(req, res, body, true)) Send(res, _store.Query(player, body));
    }));
    http.Post("/lobbies", authed([this](const std::string& player, const httplib::Request& req, httplib::Response& res) {
        nlohmann::json body;
        if (!ParseBody(req, res, body, false)) return;
        Reply reply = _store.Create(player, body, req.remote_addr);
        if (reply.status == 201) {
            std::cout << "Lobby " << reply.body["id"].get<std::string>() << " created: " << Printable(reply.body["name"].get<std::string>())
                      << std::endl;
            _wake.notify_all();  // probe its port now
        }
        Send(res, reply);
    }));
    http.Post(R"(/lobbies/([0-9a-f]+)/heartbeat)",
              authed([this](const std::string& player, const httplib::Request& req, httplib::Response& res) {
                  Send(res, _store.Heartbeat(player, req.matches[1]));
              }));
    http.Get(R"(/lobbies/([0-9a-f]+))", authed([this](const std::string& player, const httplib::Request& req, httplib::Response& res) {
        Send(res, _store.Get(player, req.matches[1]));
    }));
    http.Put(R"(/lobbies/([0-9a-f]+))", authed([this](const std::string& player, const httplib::Request& req, httplib::Response& res) {
        nlohmann::json body;
        if (!ParseBody(req, res, body, false)) return;
        Send(res, _store.Update(player, req.matches[1], body, req.remote_addr));
        _wake.notify_all();
    }));
    http.Delete(R"(/lobbies/([0-9a-f]+))",
                authed([this](const std::string& player, const httplib::Request& req, httplib::Response& res) {
                    Reply reply = _store.Delete(player, req.matches[1]);
                    if (reply.status == 204) std::cout << "Lobby " << req.matches[1] << " deleted" << std::endl;
                    Send(res, reply);
                }));
    // The player-count report: a plain GET link with the count filled in. The token rides
    // in the query, so the query is never logged.
    http.Get("/report", [this](const httplib::Request& req, httplib::Response& res) {
        std::string player = _store.Authenticate(req.get_param_value("token"));
        if (player.empty()) return SendError(res, 401, "missing or unknown token");
        Send(res, _store.ReportPlayers(player, req.get_param_value("lobby"), req.get_param_value("users")));
    });
    http.Get("/servers", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string order = req.get_param_value("order");
        if (!order.empty() && order != "created" && order != "players")
            return SendError(res, 400, "\"order\" is created or players");
        res.set_content(_store.Directory(order == "players"), "application/json");
    });
    http.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
        Send(res, Reply{200, Json{{"status", "ok"}, {"lobbies", _store.LobbyCount()}}});
    });
    if (_options.testClock) {
        http.Post("/test/clock", [this](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json body;
            if (!ParseBody(req, res, body, false)) return;
            auto advance = body.is_object() ? body.find("advance") : body.end();
            if (advance == body.end() || !advance->is_number() || advance->get<double>() < 0 ||
                advance->get<double>() > 86400)
                return SendError(res, 400, "\"advance\" must be a number of seconds from 0 to 86400");
            _clock.Advance(advance->get<double>());
            for (const auto& id : _store.Expire()) std::cout << "Lobby " << id << " expired" << std::endl;
            Send(res, Reply{200, Json{{"now", _clock.Now()}}});
        });
    }
}

bool LobbyService::Start(std::string* error) {
    std::string why;
    if (!_options.store.empty() && _options.store.rfind("sqlite:", 0) != 0) {
        if (error) *error = "--store " + _options.store + ": only sqlite:FILE is supported";
        return false;
    }
    if (_options.store == "sqlite:") {
        if (error) *error = "--store sqlite: needs a file name";
        return false;
    }
    if (!LoadState(&why)) {
        if (error) *error = why;
        return false;
    }
    if (!_options.webDir.empty()) {
        _web = WebFiles::Open(_options.webDir, _options.webStreams, &why);
        if (!_web) {
            if (error) *error = why;
            return false;
        }
    }
    _http = std::make_unique<httplib::Server>();
    if (_web) {
        // Threads for the page's large files on top of the usual pool, which the API keeps.
        const size_t threads = std::max(8u, std::thread::hardware_concurrency()) + size_t(_options.webStreams);
        _http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    }
    Routes();
    if (_options.port == 0) {
        _port = _http->bind_to_any_port(_options.host);
    } else {
        _port = _http->bind_to_port(_options.host, _options.port) ? _options.port : -1;
    }
    if (_port <= 0) {
        if (error) *error = "cannot listen on " + _options.host + ":" + std::to_string(_options.port) + ": " + std::strerror(errno);
        return false;
    }
    _housekeeper = std::thread([this] { Housekeeping(); });
    _prober = std::thread([this] { Probing(); });
    return true;
}

void LobbyService::Serve() {
    if (_http) _http->listen_after_bind();
}

void LobbyService::Stop() {
    if (_stopped.exchange(true)) return;
    if (_http) _http->stop();
    {
        std::lock_guard lock(_wakeMutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_housekeeper.joinable()) _housekeeper.join();
    if (_prober.joinable()) _prober.join();
    _store.Flush();
}

void LobbyService::Housekeeping() {
    std::unique_lock lock(_wakeMutex);
    while (!_stopping) {
        _wake.wait_for(lock, std::chrono::duration<double>(_options.saveInterval), [this] { return _stopping; });
        lock.unlock();
        for (const auto& id : _store.Expire()) std::cout << "Lobby " << id << " expired" << std::endl;
        _store.Flush();  // expiries and reachability; answered changes are written already
        lock.lock();
    }
}

void LobbyService::Probing() {
    struct Retry {
        std::chrono::steady_clock::time_point at;
        int failures = 0;
    };
    std::map<std::pair<std::string, uint64_t>, Retry> nextTry;
    std::unique_lock lock(_wakeMutex);
    while (!_stopping) {
        lock.unlock();
        auto targets = _store.UnreachedLobbies();
        const auto now = std::chrono::steady_clock::now();
        std::vector<ProbeTarget> due;
        std::map<std::pair<std::string, uint64_t>, Retry> keep;
        for (auto& t : targets) {
            // Only the registering address is dialed, or one the operator allows: the check
            // never becomes a way to aim the service's connections at someone else.
            if (!SameAddress(t.host, t.origin) &&
                std::find(_options.probeAllow.begin(), _options.probeAllow.end(), t.host) == _options.probeAllow.end())
                continue;
            auto key = std::make_pair(t.lobbyId, t.endpointVersion);
            auto it = nextTry.find(key);
            if (it != nextTry.end()) keep[key] = it->second;
            if (it != nextTry.end() && it->second.at > now) continue;
            due.push_back(t);
        }
        nextTry = std::move(keep);  // forgets lobbies that went away or were reached
        // In batches, so one probe round keeps a bounded number of sockets open.
        for (size_t at = 0; at < due.size(); at += 64) {
            std::vector<PortProbeTarget> batch;
            for (size_t i = at; i < due.size() && i < at + 64; ++i) batch.push_back({due[i].host, due[i].port});
            auto ok = ProbePorts(batch, _options.probeTimeout);
            for (size_t i = 0; i < batch.size(); ++i) {
                const auto& t = due[at + i];
                if (ok[i]) {
                    _store.MarkReachable(t.lobbyId, t.endpointVersion);
                    std::cout << "Lobby " << t.lobbyId << " reached its game port; listed" << std::endl;
                } else {
                    // A server may register a moment before it listens: retry soon, then less often.
                    Retry& r = nextTry[{t.lobbyId, t.endpointVersion}];
                    double wait = std::min(_options.probeRetry, 0.1 * double(1 << std::min(r.failures, 10)));
                    r.failures++;
                    r.at = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait));
                }
            }
        }
        lock.lock();
        if (_stopping) break;
        _wake.wait_for(lock, std::chrono::milliseconds(200));
    }
}

}  // namespace brisko::lobby
