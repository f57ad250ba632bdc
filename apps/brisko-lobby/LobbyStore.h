// The lobby service's state: signed-in players and their lobbies, with every rule of the
// API (who may change what, what each caller sees, limits, expiry). No sockets here: the
// HTTP front end parses requests, calls in and writes the answers; one mutex guards all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brisko::lobby {

using Json = nlohmann::ordered_json;

enum class Visibility { Public, Member, Private };

struct DataItem {
    std::string value;
    Visibility visibility = Visibility::Public;
    std::string index;  // "" or one of S1..S5, N1..N5

    bool operator==(const DataItem&) const = default;
};
using DataMap = std::map<std::string, DataItem>;

struct LobbyMember {
    std::string id;
    DataMap data;
};

struct Lobby {
    std::string id;
    std::string name;
    std::string hostId;
    int maxPlayers = 0;
    bool isPrivate = false;
    uint64_t seq = 0;            // creation order: the stable order of every listing
    double lastHeartbeat = 0;    // service clock
    DataMap data;
    std::vector<LobbyMember> players;
    bool reachable = false;      // the service itself reached Address:Port
    uint64_t endpointVersion = 0;  // bumped when Address or Port change
    std::string origin;            // the peer address that set the endpoint: the only one dialed

    std::string Item(const std::string& key, const std::string& fallback = "") const;
};

struct StoreLimits {
    double expirySeconds = 30;
    int lobbiesPerPlayer = 5;
    size_t maxPlayers = 10000;  // signed-in players kept; the least recently seen without a lobby goes first
    double idleBeforeEviction = 600;  // a sign-in used more recently is never forgotten to make room
    int maxPlayersPerLobby = 1000;
    size_t maxDataItems = 16;
    size_t maxKeyLength = 32;
    size_t maxValueLength = 256;
    size_t maxNameLength = 64;
    int maxQueryCount = 100;
};

/// An answer for the front end: an HTTP status and a JSON body (null = no body).
struct Reply {
    int status = 200;
    Json body;

    static Reply Error(int status, std::string reason);
};

/// Where a lobby's game port is, for the reachability probe.
struct ProbeTarget {
    std::string lobbyId;
    std::string host;
    uint16_t port = 0;
    uint64_t endpointVersion = 0;
    std::string origin;  // where the registration came from
};

/// The changes to write to disk in one transaction: records to write whole or remove.
struct StoreChanges {
    std::vector<std::pair<std::string, std::string>> putPlayers;  // id, token
    std::vector<std::string> dropPlayers;
    std::vector<std::pair<std::string, Json>> putLobbies;  // id, the lobby as in a state document
    std::vector<std::string> dropLobbies;
    uint64_t nextSeq = 1;
};

class LobbyStore {
public:
    /// Writes changes durably; false with a reason when it could not.
    using Journal = std::function<bool(const StoreChanges&, std::string* error)>;
    using Clock = std::function<double()>;  // seconds, monotonic

    LobbyStore(StoreLimits limits, Clock clock);

    struct SignIn {
        std::string playerId;
        std::string token;
    };
    /// Every change is written through the journal before the call that made it returns;
    /// a call whose change could not be written answers 503 and the change is tried again
    /// on the next write or Flush().
    void SetJournal(Journal journal);
    /// Writes what is not written yet (expiries, reachability, earlier failures).
    bool Flush();
    /// The whole state as changes (to fill an empty database).
    StoreChanges Everything();

    /// A new anonymous player, or nothing with a reason when the table is full of players
    /// holding lobbies or the sign-in could not be stored.
    std::optional<SignIn> SignInAnonymously(std::string* error = nullptr);
    /// The player id for a token, or "" when the token is unknown.
    std::string Authenticate(const std::string& token);

    /// `origin`: the caller's peer address, kept as the only address the probe may dial.
    Reply Create(const std::string& playerId, const nlohmann::json& body, const std::string& origin = "");
    Reply Heartbeat(const std::string& playerId, const std::string& lobbyId);
    Reply Update(const std::string& playerId, const std::string& lobbyId, const nlohmann::json& body,
                 const std::string& origin = "");
    Reply Delete(const std::string& playerId, const std::string& lobbyId);
    Reply Get(const std::string& playerId, const std::string& lobbyId);
    Reply Query(const std::string& playerId, const nlohmann::json& body);
    /// The player-count report: sets the lobby's "Players" item.
    Reply ReportPlayers(const std::string& playerId, const std::string& lobbyId, const std::string& users);

    /// The server directory document: public, reachable lobbies in creation order, or
    /// with `fewestPlayersFirst` by their "Players" count (ties in creation order), which
    /// spreads players over a fleet when clients join the first server that answers.
    std::string Directory(bool fewestPlayersFirst = false);

    /// Drops lobbies whose last heartbeat is older than the expiry; returns their ids.
    std::vector<std::string> Expire();

    std::vector<ProbeTarget> UnreachedLobbies();
    void MarkReachable(const std::string& lobbyId, uint64_t endpointVersion);

    /// Whole state as JSON (tokens included: the file is the service's own) and back.
    Json Snapshot();
    /// Replaces the state; false with a reason when the document is not a state file.
    bool Restore(const nlohmann::json& doc, std::string* error);
    /// Changes since the last snapshot (heartbeats do not count: liveness is not kept).
    uint64_t Version();

    size_t LobbyCount();
    size_t PlayerCount();

private:
    struct Player {
        std::string id;
        std::string token;
        double lastSeen = 0;  // service clock
        int lobbies = 0;
    };

    Json LobbyView(const Lobby& lobby, const std::string& viewerId) const;
    std::optional<Reply> ReadData(const nlohmann::json& j, DataMap& out, bool allowDelete,
                                  const char* what) const;
    Lobby* FindLobby(const std::string& id);
    std::optional<Reply> HostLobby(const std::string& playerId, const std::string& lobbyId, Lobby*& out);
    void RemoveLobby(std::map<std::string, Lobby>::iterator it);
    void ExpireLocked();
    std::string NewId(size_t bytes);
    void Changed() { ++_version; }
    void LobbyChanged(const std::string& id) {
        ++_version;
        _dirtyLobbies.insert(id);
    }
    bool FlushLocked();
    /// The reply, or 503 when the change behind it could not be written.
    Reply Commit(Reply reply);
    Json LobbyState(const Lobby& l) const;

    StoreLimits _limits;
    Clock _clock;
    std::mutex _mutex;
    std::map<std::string, Player> _players;      // by id
    std::map<std::string, std::string> _tokens;  // token -> player id
    std::map<std::string, Lobby> _lobbies;       // by id
    uint64_t _nextSeq = 1;
    uint64_t _version = 0;
    Journal _journal;
    std::set<std::string> _dirtyPlayers, _dirtyLobbies;  // changed since the last write
    // The directory is read by every menu: kept as text until the next change.
    std::string _directoryText[2];
    uint64_t _directoryVersion[2] = {UINT64_MAX, UINT64_MAX};
};

const char* ToString(Visibility v);
std::optional<Visibility> VisibilityFrom(const std::string& text);

}  // namespace brisko::lobby
