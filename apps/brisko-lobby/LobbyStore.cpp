/*
 * Holds signed-in players, their tokens and the lobbies in maps guarded by one mutex, and turns
 * each request into a status and JSON reply. A request method takes the lock, drops lobbies past
 * their expiry, checks the caller and the body, and only then changes anything. Changed ids
 * collect in two dirty sets, and Commit passes them to the journal before the reply goes out. A
 * lobby becomes listed in two steps: UnreachedLobbies hands out its endpoint, and MarkReachable
 * accepts the result if that endpoint is still current. Helpers such as FlushLocked, ExpireLocked,
 * FindLobby and HostLobby expect the caller to hold the mutex already.
 */
#include "apps/brisko-lobby/LobbyStore.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <random>

#include "game/network/server/GameServerData.h"

namespace brisko::lobby {

namespace {

// Exactly two characters, case-sensitive: "S3" and "N5" pass, "s3", "N6" and "N10" do not.
bool IsIndex(const std::string& index) {
    return index.size() == 2 && (index[0] == 'S' || index[0] == 'N') && index[1] >= '1' && index[1] <= '5';
}

// The 18 characters include the sign, so an accepted value fits a signed 64-bit integer. "-"
// alone, "+5" and "1.5" fail, while leading zeros as in "007" pass.
bool IsDecimal(const std::string& text) {
    if (text.empty() || text.size() > 18) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    return std::all_of(text.begin() + static_cast<long>(i), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `out` is written only on success, so a caller's default survives a failed read. The range is
// checked on the 64-bit value before the cast; otherwise 4294967297 could narrow to 1 and pass.
bool ReadInt(const nlohmann::json& j, int lo, int hi, int& out) {
    if (!j.is_number_integer()) return false;
    auto v = j.get<int64_t>();
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// The form of the data that clients see. A member gets public and member items, others get public
// ones, and private items are left out even for the host who set them. Starting from an explicit
// object makes an empty map come out as {} and not null.
Json DataView(const DataMap& data, bool member) {
    Json out = Json::object();
    for (const auto& [key, item] : data) {
        if (item.visibility == Visibility::Private) continue;  // never leaves the service
        if (item.visibility == Visibility::Member && !member) continue;
        Json j;
        j["value"] = item.value;
        j["visibility"] = ToString(item.visibility);
        if (!item.index.empty()) j["index"] = item.index;
        out[key] = std::move(j);
    }
    return out;
}

// The storage form, which DataFromState reads back. It keeps private items with their values, so
// it must not be used to build a reply; DataView is for that.
Json DataState(const DataMap& data) {
    Json out = Json::object();
    for (const auto& [key, item] : data)
        out[key] = Json{{"value", item.value}, {"visibility", ToString(item.visibility)}, {"index", item.index}};
    return out;
}

// Reverses DataState without applying the request limits. A missing visibility counts as public
// and a missing index as none. A field of the wrong type makes value() throw, which Restore
// catches. On failure `out` may be partly filled, so the caller has to discard it.
bool DataFromState(const nlohmann::json& j, DataMap& out) {
    if (!j.is_object()) return false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto& v = it.value();
        if (!v.is_object() || !v.value("value", nlohmann::json()).is_string()) return false;
        auto vis = VisibilityFrom(v.value("visibility", std::string("public")));
        if (!vis) return false;
        out[it.key()] = DataItem{v["value"].get<std::string>(), *vis, v.value("index", std::string())};
    }
    return true;
}

}  // namespace

const char* ToString(Visibility v) {
    switch (v) {
        case Visibility::Public: return "public";
        case Visibility::Member: return "member";
        case Visibility::Private: return "private";
    }
    return "public";
}

// Exact lower-case match. The empty result is what lets ReadData answer 400 and DataFromState
// reject the document instead of falling back to some visibility.
std::optional<Visibility> VisibilityFrom(const std::string& text) {
    if (text == "public") return Visibility::Public;
    if (text == "member") return Visibility::Member;
    if (text == "private") return Visibility::Private;
    return std::nullopt;
}

// The fallback stands in for a missing key only; an item stored with an empty value returns that
// empty value. Visibility is not considered here, so code that publishes the result has to check
// it, as Directory does.
std::string Lobby::Item(const std::string& key, const std::string& fallback) const {
    auto it = data.find(key);
    return it == data.end() ? fallback : it->second.value;
}

Reply Reply::Error(int status, std::string reason) { return Reply{status, Json{{"error", std::move(reason)}}}; }

// Heartbeats, expiry and idle times are all read from this one clock, so they can be compared with
// each other.
LobbyStore::LobbyStore(StoreLimits limits, Clock clock) : _limits(limits), _clock(std::move(clock)) {}

// Returns two hex digits per byte. One 32-bit draw yields eight digits, lowest four bits first, so
// NewId(10) takes three draws for its 20 digits and uses only half of the last one.
std::string LobbyStore::NewId(size_t bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;  // the system's entropy source: tokens must not be guessable
    std::string id;
    id.reserve(bytes * 2);
    while (id.size() < bytes * 2) {
        uint32_t r = random();
        for (int i = 0; i < 8 && id.size() < bytes * 2; ++i, r >>= 4) id.push_back(kHex[r & 15]);
    }
    return id;
}

void LobbyStore::SetJournal(Journal journal) {
    std::lock_guard lock(_mutex);
    _journal = std::move(journal);
}

// The caller holds the mutex. The dirty sets hold ids only, and the current state is looked up
// here: an id still in its map becomes a put, a missing one a drop. Several changes to one lobby
// between flushes therefore end in a single write of its latest state.
bool LobbyStore::FlushLocked() {
    if (_dirtyPlayers.empty() && _dirtyLobbies.empty()) return true;
    // Without a journal there is nowhere to write, so the marks are dropped; otherwise the sets
    // would grow for as long as the store runs.
    if (!_journal) {
        _dirtyPlayers.clear();
        _dirtyLobbies.clear();
        return true;
    }
    StoreChanges changes;
    for (const auto& id : _dirtyPlayers) {
        auto it = _players.find(id);
        if (it == _players.end()) changes.dropPlayers.push_back(id);
        else changes.putPlayers.emplace_back(id, it->second.token);
    }
    for (const auto& id : _dirtyLobbies) {
        auto it = _lobbies.find(id);
        if (it == _lobbies.end()) changes.dropLobbies.push_back(id);
        else changes.putLobbies.emplace_back(id, LobbyState(it->second));
    }
    // The counter goes along with every batch, so that sequence numbers continue after a restart
    // even if the newest lobbies are gone by then.
    changes.nextSeq = _nextSeq;
    std::string why;
    // The journal runs while the mutex is held, so the batch matches the maps exactly, and other
    // calls on the store wait until the write ends.
    if (!_journal(changes, &why)) {
        std::cerr << "Cannot store the lobby state: " << why << std::endl;
        return false;  // kept dirty: the next write tries again
    }
    _dirtyPlayers.clear();
    _dirtyLobbies.clear();
    return true;
}

bool LobbyStore::Flush() {
    std::lock_guard lock(_mutex);
    return FlushLocked();
}

// Last step of a changing request. The reply is already built when it arrives here and is replaced
// by a 503 if the flush fails. The change itself is not rolled back: it stays in memory and dirty,
// so a later flush can still store it.
Reply LobbyStore::Commit(Reply reply) {
    if (!FlushLocked()) return Reply::Error(503, "the change could not be stored; try again");
    return reply;
}

// The full state as puts, with no drops, in the same form that FlushLocked hands to the journal.
// The dirty sets are left alone.
StoreChanges LobbyStore::Everything() {
    std::lock_guard lock(_mutex);
    StoreChanges changes;
    for (const auto& [id, p] : _players) changes.putPlayers.emplace_back(id, p.token);
    for (const auto& [id, l] : _lobbies) changes.putLobbies.emplace_back(id, LobbyState(l));
    changes.nextSeq = _nextSeq;
    return changes;
}

// Creates a player with a fresh id and token. When the table is full, one idle player is evicted
// first, so the count does not rise above the limit. An empty result comes with a reason in
// `error`, if the caller passed one.
std::optional<LobbyStore::SignIn> LobbyStore::SignInAnonymously(std::string* error) {
    std::lock_guard lock(_mutex);
    if (_players.size() >= _limits.maxPlayers) {
        // Only a sign-in that holds no lobby and has been idle a while makes room: a flood
        // of new sign-ins can fill the table but never push out players who use theirs.
        const double idleBefore = _clock() - _limits.idleBeforeEviction;
        // Linear search for the longest idle candidate; end() means none yet. With the clock at
        // 1000 and an idle limit of 600, only players last seen at 400 or earlier qualify.
        auto oldest = _players.end();
        for (auto it = _players.begin(); it != _players.end(); ++it)
            if (it->second.lobbies == 0 && it->second.lastSeen <= idleBefore &&
                (oldest == _players.end() || it->second.lastSeen < oldest->second.lastSeen))
                oldest = it;
        if (oldest == _players.end()) {
            if (error) *error = "too many players signed in";
            return std::nullopt;
        }
        // The mark and the token removal both read through `oldest`, so they have to come before
        // the erase that invalidates it. A token left behind would still authenticate an evicted
        // player.
        _dirtyPlayers.insert(oldest->first);
        _tokens.erase(oldest->second.token);
        _players.erase(oldest);
    }
    Player p;
    do p.id = NewId(10);
    while (_players.count(p.id));
    p.token = NewId(24);
    p.lastSeen = _clock();
    _tokens[p.token] = p.id;
    // Copied now because the player is moved into the map below, which may leave its strings
    // empty.
    SignIn result{p.id, p.token};
    _dirtyPlayers.insert(p.id);
    _players[p.id] = std::move(p);
    Changed();
    if (!FlushLocked()) {
        if (error) *error = "the sign-in could not be stored; try again";
        return std::nullopt;
    }
    return result;
}

// Returns the player's id, or an empty string for an unknown token. Each successful call renews
// lastSeen, which protects an active player from eviction. That time is not marked for storage;
// Restore starts it afresh.
std::string LobbyStore::Authenticate(const std::string& token) {
    std::lock_guard lock(_mutex);
    auto it = _tokens.find(token);
    if (it == _tokens.end()) return "";
    // Relies on every entry in _tokens having its player, since operator[] would otherwise create
    // a blank one. Code that adds or removes players must keep the two maps in step.
    _players[it->second].lastSeen = _clock();
    return it->second;
}

// Merges the items of `j` into `out` and returns nothing on success or a 400 reply on the first
// bad item. Items before the bad one have been applied by then, so callers pass a map belonging to
// a temporary copy. Lengths are counted in bytes.
std::optional<Reply> LobbyStore::ReadData(const nlohmann::json& j, DataMap& out, bool allowDelete,
                                          const char* what) const {
    if (!j.is_object()) return Reply::Error(400, std::string("\"") + what + "\" is not an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (key.empty() || key.size() > _limits.maxKeyLength)
            return Reply::Error(400, std::string(what) + " key \"" + key.substr(0, 40) + "\" is empty or longer than " +
                                         std::to_string(_limits.maxKeyLength));
        const auto& v = it.value();
        // In an update, null removes the key, and removing an absent key does nothing. Where
        // deletion is not allowed, null falls through to the object check below and is refused.
        if (v.is_null() && allowDelete) {
            out.erase(key);
            continue;
        }
        if (!v.is_object()) return Reply::Error(400, std::string(what) + " item \"" + key + "\" is not an object");
        auto value = v.find("value");
        if (value == v.end() || !value->is_string())
            return Reply::Error(400, std::string(what) + " item \"" + key + "\" has no string \"value\"");
        // Starts from a default item, so a resent item replaces the old one whole: an index or
        // visibility that the request leaves out is not carried over.
        DataItem item;
        item.value = value->get<std::string>();
        if (item.value.size() > _limits.maxValueLength)
            return Reply::Error(400, std::string(what) + " item \"" + key + "\" is longer than " +
                                         std::to_string(_limits.maxValueLength));
        auto vis = v.find("visibility");
        if (vis != v.end()) {
            auto parsed = vis->is_string() ? VisibilityFrom(vis->get<std::string>()) : std::nullopt;
            if (!parsed)
                return Reply::Error(400, std::string(what) + " item \"" + key +
                                             "\": \"visibility\" is not public, member or private");
            item.visibility = *parsed;
        }
        auto index = v.find("index");
        if (index != v.end() && !index->is_null()) {
            if (!index->is_string() || !IsIndex(index->get<std::string>()))
                return Reply::Error(400, std::string(what) + " item \"" + key + "\": \"index\" is not S1..S5 or N1..N5");
            item.index = index->get<std::string>();
            // An N index stands for a number, so the value has to be decimal too. S indexes accept
            // any string.
            if (item.index[0] == 'N' && !IsDecimal(item.value))
                return Reply::Error(400, std::string(what) + " item \"" + key + "\": a number index needs a decimal value");
        }
        out[key] = std::move(item);
    }
    // Counted after the merge, so a full lobby can swap items in one request: with a limit of 20,
    // removing two and adding two ends at 20 and passes.
    if (out.size() > _limits.maxDataItems)
        return Reply::Error(400, std::string(what) + " holds more than " + std::to_string(_limits.maxDataItems) + " items");
    return std::nullopt;
}

// Builds the lobby as one particular viewer may see it. Membership is decided once and applies to
// the lobby's data and to the data of each player in it.
Json LobbyStore::LobbyView(const Lobby& lobby, const std::string& viewerId) const {
    bool member = std::any_of(lobby.players.begin(), lobby.players.end(),
                              [&](const LobbyMember& m) { return m.id == viewerId; });
    Json j;
    j["id"] = lobby.id;
    j["name"] = lobby.name;
    j["hostId"] = lobby.hostId;
    j["maxPlayers"] = lobby.maxPlayers;
    // The cast keeps the subtraction signed. A lobby for 8 that holds just its host shows 7.
    j["availableSlots"] = lobby.maxPlayers - static_cast<int>(lobby.players.size());
    j["isPrivate"] = lobby.isPrivate;
    j["reachable"] = lobby.reachable;
    j["data"] = DataView(lobby.data, member);
    Json players = Json::array();
    for (const auto& m : lobby.players)
        players.push_back(Json{{"id", m.id}, {"data", DataView(m.data, member)}});
    j["players"] = std::move(players);
    return j;
}

// Points into the map, so the result is valid only while the mutex is held and the lobby has not
// been erased.
Lobby* LobbyStore::FindLobby(const std::string& id) {
    auto it = _lobbies.find(id);
    return it == _lobbies.end() ? nullptr : &it->second;
}

// Shared gate for requests reserved to the host. Returns nothing when the caller may go on, with
// `out` set, or the error reply to send: 404 for an unknown lobby, 403 for someone else's.
std::optional<Reply> LobbyStore::HostLobby(const std::string& playerId, const std::string& lobbyId, Lobby*& out) {
    // Expiring first means a late heartbeat or update cannot revive a lobby whose time has run
    // out; its host gets a 404 and has to create a new one.
    ExpireLocked();
    out = FindLobby(lobbyId);
    if (!out) return Reply::Error(404, "no lobby \"" + lobbyId.substr(0, 64) + "\"");
    if (out->hostId != playerId) return Reply::Error(403, "only the lobby's host may change it");
    return std::nullopt;
}

// The one place where a lobby is erased, so the host's lobby count stays right. The count and the
// change mark both read through `it` and must precede the erase.
void LobbyStore::RemoveLobby(std::map<std::string, Lobby>::iterator it) {
    auto host = _players.find(it->second.hostId);
    if (host != _players.end()) host->second.lobbies--;
    LobbyChanged(it->first);
    _lobbies.erase(it);
}

// Drops lobbies whose last heartbeat is more than the expiry period ago. With a period of 30 and a
// heartbeat at 100, a lobby is still there at 130 and gone just after. Nothing is flushed here;
// the removals are stored with the next flush.
void LobbyStore::ExpireLocked() {
    const double now = _clock();
    for (auto it = _lobbies.begin(); it != _lobbies.end();) {
        // Taken before the removal, because erasing a map entry invalidates the iterator to that
        // entry but not the others.
        auto next = std::next(it);
        if (now - it->second.lastHeartbeat > _limits.expirySeconds) RemoveLobby(it);
        it = next;
    }
}

// Returns the ids that this call removed, found by comparing the keys before and after. Lobbies
// that another request expired earlier are not reported.
std::vector<std::string> LobbyStore::Expire() {
    std::lock_guard lock(_mutex);
    std::vector<std::string> before;
    for (auto& [id, l] : _lobbies) before.push_back(id);
    ExpireLocked();
    std::vector<std::string> gone;
    for (auto& id : before)
        if (!_lobbies.count(id)) gone.push_back(id);
    return gone;
}

// Checks the whole body against a local lobby before touching the maps, so a refused request
// creates nothing. The caller becomes host and first player.
Reply LobbyStore::Create(const std::string& playerId, const nlohmann::json& body, const std::string& origin) {
    std::lock_guard lock(_mutex);
    // Also gives back the slots of the player's own expired lobbies, which would otherwise count
    // against the limit checked below.
    ExpireLocked();
    if (!body.is_object()) return Reply::Error(400, "the body is not a JSON object");
    Lobby lobby;
    auto name = body.find("name");
    if (name == body.end() || !name->is_string() || name->get<std::string>().empty() ||
        name->get<std::string>().size() > _limits.maxNameLength)
        return Reply::Error(400, "\"name\" must be a string of 1 to " + std::to_string(_limits.maxNameLength) + " bytes");
    lobby.name = name->get<std::string>();
    auto max = body.find("maxPlayers");
    if (max == body.end() || !ReadInt(*max, 1, _limits.maxPlayersPerLobby, lobby.maxPlayers))
        return Reply::Error(400, "\"maxPlayers\" must be a whole number from 1 to " +
                                     std::to_string(_limits.maxPlayersPerLobby));
    auto priv = body.find("isPrivate");
    if (priv != body.end()) {
        if (!priv->is_boolean()) return Reply::Error(400, "\"isPrivate\" is not true or false");
        lobby.isPrivate = priv->get<bool>();
    }
    if (auto data = body.find("data"); data != body.end())
        if (auto bad = ReadData(*data, lobby.data, false, "data")) return *bad;
    LobbyMember host{playerId, {}};
    if (auto player = body.find("player"); player != body.end()) {
        if (!player->is_object()) return Reply::Error(400, "\"player\" is not an object");
        auto id = player->find("id");
        // The id may be left out, but if given it must be the caller's own, so nobody can create a
        // lobby under another player's id.
        if (id != player->end() && (!id->is_string() || id->get<std::string>() != playerId))
            return Reply::Error(400, "\"player\".\"id\" is not the signed-in player");
        if (auto data = player->find("data"); data != player->end())
            if (auto bad = ReadData(*data, host.data, false, "player data")) return *bad;
    }
    auto& owner = _players[playerId];
    if (owner.lobbies >= _limits.lobbiesPerPlayer)
        return Reply::Error(403, "lobby limit reached: " + std::to_string(_limits.lobbiesPerPlayer) + " per player");
    do lobby.id = NewId(8);
    while (_lobbies.count(lobby.id));
    lobby.hostId = playerId;
    lobby.origin = origin;
    // Ids are random, so this rising number is what records creation order; Query and Directory
    // sort by it.
    lobby.seq = _nextSeq++;
    lobby.lastHeartbeat = _clock();
    lobby.players.push_back(std::move(host));
    owner.lobbies++;
    // Built before the lobby is moved into the map, while its fields are still filled.
    Json view = LobbyView(lobby, playerId);
    LobbyChanged(lobby.id);
    // std::move is only a cast, so the key is still intact when the map looks it up; the contents
    // move in the assignment after that.
    _lobbies[lobby.id] = std::move(lobby);
    return Commit(Reply{201, std::move(view)});
}

// Only renews the time. Heartbeats are not part of the stored state, so there is no Commit and no
// database write for the frequent call.
Reply LobbyStore::Heartbeat(const std::string& playerId, const std::string& lobbyId) {
    std::lock_guard lock(_mutex);
    Lobby* lobby = nullptr;
    if (auto bad = HostLobby(playerId, lobbyId, lobby)) return *bad;
    lobby->lastHeartbeat = _clock();
    return Reply{204, nullptr};
}

// Members absent from the body keep their values, and data items are merged, with null deleting
// one.
Reply LobbyStore::Update(const std::string& playerId, const std::string& lobbyId, const nlohmann::json& body,
                         const std::string& origin) {
    std::lock_guard lock(_mutex);
    Lobby* lobby = nullptr;
    if (auto bad = HostLobby(playerId, lobbyId, lobby)) return *bad;
    if (!body.is_object()) return Reply::Error(400, "the body is not a JSON object");
    Lobby next = *lobby;  // all or nothing: a bad member leaves the lobby as it was
    if (auto name = body.find("name"); name != body.end()) {
        if (!name->is_string() || name->get<std::string>().empty() || name->get<std::string>().size() > _limits.maxNameLength)
            return Reply::Error(400, "\"name\" must be a string of 1 to " + std::to_string(_limits.maxNameLength) + " bytes");
        next.name = name->get<std::string>();
    }
    if (auto max = body.find("maxPlayers"); max != body.end())
        if (!ReadInt(*max, 1, _limits.maxPlayersPerLobby, next.maxPlayers))
            return Reply::Error(400, "\"maxPlayers\" must be a whole number from 1 to " +
                                         std::to_string(_limits.maxPlayersPerLobby));
    if (auto priv = body.find("isPrivate"); priv != body.end()) {
        if (!priv->is_boolean()) return Reply::Error(400, "\"isPrivate\" is not true or false");
        next.isPrivate = priv->get<bool>();
    }
    if (auto data = body.find("data"); data != body.end())
        if (auto bad = ReadData(*data, next.data, true, "data")) return *bad;
    // Item returns the same fallback on both sides, so the comparison also notices an endpoint
    // being added or removed. Changing the port from "7777" to "7778" unlists the lobby and raises
    // the version, say from 3 to 4, so a probe begun for version 3 is ignored by MarkReachable.
    // The origin changes only together with the endpoint it belongs to.
    if (next.Item("Address") != lobby->Item("Address") || next.Item("Port") != lobby->Item("Port")) {
        next.reachable = false;  // a new endpoint is listed again only once it is reached
        next.endpointVersion++;
        next.origin = origin;
    }
    // A successful update counts as a heartbeat too.
    next.lastHeartbeat = _clock();
    *lobby = std::move(next);
    LobbyChanged(lobbyId);
    return Commit(Reply{200, LobbyView(*lobby, playerId)});
}

Reply LobbyStore::Delete(const std::string& playerId, const std::string& lobbyId) {
    std::lock_guard lock(_mutex);
    Lobby* lobby = nullptr;
    if (auto bad = HostLobby(playerId, lobbyId, lobby)) return *bad;
    // HostLobby has just found this id under the same lock, so find cannot return end() here.
    RemoveLobby(_lobbies.find(lobbyId));
    return Commit(Reply{204, nullptr});
}

// A private lobby looks to others exactly like a missing one. A lobby that has not been reached
// yet is still returned by id, although Query leaves it out.
Reply LobbyStore::Get(const std::string& playerId, const std::string& lobbyId) {
    std::lock_guard lock(_mutex);
    ExpireLocked();
    Lobby* lobby = FindLobby(lobbyId);
    if (!lobby || (lobby->isPrivate && lobby->hostId != playerId))
        return Reply::Error(404, "no lobby \"" + lobbyId.substr(0, 64) + "\"");
    return Reply{200, LobbyView(*lobby, playerId)};
}

// Lists public, reachable lobbies, oldest first. A null body means the defaults, ten results from
// the start.
Reply LobbyStore::Query(const std::string& playerId, const nlohmann::json& body) {
    std::lock_guard lock(_mutex);
    ExpireLocked();
    int count = 10, skip = 0;
    if (!body.is_null()) {
        if (!body.is_object()) return Reply::Error(400, "the body is not a JSON object");
        if (auto c = body.find("count"); c != body.end() && !ReadInt(*c, 1, _limits.maxQueryCount, count))
            return Reply::Error(400, "\"count\" must be a whole number from 1 to " + std::to_string(_limits.maxQueryCount));
        if (auto s = body.find("skip"); s != body.end() && !ReadInt(*s, 0, 1 << 30, skip))
            return Reply::Error(400, "\"skip\" must be a whole number from 0");
    }
    std::vector<const Lobby*> listed;
    for (const auto& [id, l] : _lobbies)
        if (!l.isPrivate && l.reachable) listed.push_back(&l);
    // The map is ordered by random id. Sorting by sequence puts new lobbies at the end, so pages
    // already read do not shift when one is added.
    std::sort(listed.begin(), listed.end(), [](const Lobby* a, const Lobby* b) { return a->seq < b->seq; });
    Json results = Json::array();
    // With 14 lobbies listed, a skip of 10 and a count of 10 return the last four. A skip past the
    // end gives an empty list, not an error.
    for (size_t i = static_cast<size_t>(skip); i < listed.size() && results.size() < static_cast<size_t>(count); ++i)
        results.push_back(LobbyView(*listed[i], playerId));
    return Reply{200, Json{{"results", std::move(results)}}};
}

// Sets the "Players" item from a plain number. Unlike Update it does not renew the heartbeat, so a
// host that only reports counts still expires.
Reply LobbyStore::ReportPlayers(const std::string& playerId, const std::string& lobbyId, const std::string& users) {
    std::lock_guard lock(_mutex);
    Lobby* lobby = nullptr;
    if (auto bad = HostLobby(playerId, lobbyId, lobby)) return *bad;
    int count = 0;
    auto [end, ec] = std::from_chars(users.data(), users.data() + users.size(), count);
    // from_chars accepts no leading space or plus sign and stops at the first other character, so
    // comparing `end` with the end of the text rejects "12a". A number too large for int is caught
    // through `ec`.
    if (users.empty() || ec != std::errc() || end != users.data() + users.size() || count < 0 || count > 1000000)
        return Reply::Error(400, "\"users\" must be a whole number from 0 to 1000000");
    auto& item = lobby->data["Players"];
    // An index the host chose is kept, as is the item's visibility; only a missing index is filled
    // in.
    if (item.index.empty()) item.index = "N1";
    item.value = std::to_string(count);
    LobbyChanged(lobbyId);
    return Commit(Reply{204, nullptr});
}

// Builds the server list as JSON text, in creation order or with the fewest players first. Each
// order has its own cached text, reused until the store's version moves on.
std::string LobbyStore::Directory(bool fewestPlayersFirst) {
    std::lock_guard lock(_mutex);
    ExpireLocked();
    const int slot = fewestPlayersFirst ? 1 : 0;
    if (_directoryVersion[slot] == _version) return _directoryText[slot];
    std::vector<std::pair<long, const Lobby*>> listed;
    for (const auto& [id, l] : _lobbies) {
        if (l.isPrivate || !l.reachable) continue;
        long players = 0;
        if (fewestPlayersFirst) {
            const std::string text = l.Item("Players", "0");
            // A value that is not a number, or is too large, leaves `players` at 0, so such a
            // lobby sorts among the empty ones.
            std::from_chars(text.data(), text.data() + text.size(), players);
        }
        listed.emplace_back(players, &l);
    }
    // In creation order every count is 0, so the sequence number alone decides. Otherwise it
    // breaks ties: counts 3, 0, 0 with sequences 1, 5, 2 come out as sequences 2, 5, 1.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->seq < b.second->seq;
    });
    std::vector<GameServerData> servers;
    servers.reserve(listed.size());
    for (const auto& [players, l] : listed) {
        GameServerData d;
        d.Name = l->name;
        d.Address = l->Item("Address");
        d.Port = l->Item("Port");
        d.Players = l->Item("Players", "0");
        d.Id = l->id;
        // Only public items reach the directory.
        auto hidden = [&](const char* key) {
            auto it = l->data.find(key);
            return it != l->data.end() && it->second.visibility != Visibility::Public;
        };
        // A hidden field is blanked or zeroed, but the lobby keeps its place in the list.
        if (hidden("Address")) d.Address.clear();
        if (hidden("Port")) d.Port.clear();
        if (hidden("Players")) d.Players = "0";
        servers.push_back(std::move(d));
    }
    _directoryText[slot] = GameServerData::ListToJson(servers);
    _directoryVersion[slot] = _version;
    return _directoryText[slot];
}

// Returns copies, so the caller can dial the addresses without holding the mutex. Private lobbies
// are included. The endpoint version goes along so that MarkReachable can tell whether the result
// still applies.
std::vector<ProbeTarget> LobbyStore::UnreachedLobbies() {
    std::lock_guard lock(_mutex);
    std::vector<ProbeTarget> targets;
    for (const auto& [id, l] : _lobbies) {
        if (l.reachable) continue;
        GameServerData d;
        d.Port = l.Item("Port");
        uint16_t port = d.GetPort();
        std::string host = l.Item("Address");
        // Such a lobby has no endpoint to dial yet; it stays unlisted and is looked at again on
        // the next call.
        if (port == 0 || host.empty() || host == "--") continue;
        targets.push_back(ProbeTarget{id, host, port, l.endpointVersion, l.origin});
    }
    return targets;
}

// The lobby may have expired or changed its endpoint while the probe ran, and a result for an old
// endpoint must not list the new one. There is no flush here; the change is stored with the next
// one.
void LobbyStore::MarkReachable(const std::string& lobbyId, uint64_t endpointVersion) {
    std::lock_guard lock(_mutex);
    Lobby* lobby = FindLobby(lobbyId);
    if (!lobby || lobby->endpointVersion != endpointVersion || lobby->reachable) return;
    lobby->reachable = true;
    LobbyChanged(lobbyId);
}

// The stored form of a lobby, private items included. The field names must match those Restore
// reads. The last heartbeat and the endpoint version are left out, as they matter only to the
// running process.
Json LobbyStore::LobbyState(const Lobby& l) const {
    Json members = Json::array();
    for (const auto& m : l.players) members.push_back(Json{{"id", m.id}, {"data", DataState(m.data)}});
    return Json{{"id", l.id},
                {"name", l.name},
                {"hostId", l.hostId},
                {"maxPlayers", l.maxPlayers},
                {"isPrivate", l.isPrivate},
                {"seq", l.seq},
                {"reachable", l.reachable},
                {"origin", l.origin},
                {"data", DataState(l.data)},
                {"players", std::move(members)}};
}

// The whole state as one document that Restore accepts. It contains sign-in tokens and private
// items.
Json LobbyStore::Snapshot() {
    std::lock_guard lock(_mutex);
    Json players = Json::array();
    for (const auto& [id, p] : _players) players.push_back(Json{{"id", p.id}, {"token", p.token}});
    Json lobbies = Json::array();
    for (const auto& [id, l] : _lobbies) lobbies.push_back(LobbyState(l));
    return Json{{"version", 1}, {"nextSeq", _nextSeq}, {"players", std::move(players)}, {"lobbies", std::move(lobbies)}};
}

// Reads everything into local maps first and swaps them in at the end, so a bad document leaves
// the store as it was. Missing or mistyped fields inside the try block throw and become a failure
// with a reason.
bool LobbyStore::Restore(const nlohmann::json& doc, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!doc.is_object() || doc.value("version", 0) != 1) return fail("not a version 1 lobby state document");
    std::map<std::string, Player> players;
    std::map<std::string, std::string> tokens;
    std::map<std::string, Lobby> lobbies;
    try {
        for (const auto& p : doc.at("players")) {
            // The lobby count starts at 0 and is rebuilt from the lobbies below, so it cannot
            // disagree with them.
            Player player{p.at("id").get<std::string>(), p.at("token").get<std::string>(), _clock(), 0};
            if (player.id.empty() || player.token.empty()) return fail("a player without id or token");
            tokens[player.token] = player.id;
            players[player.id] = std::move(player);
        }
        const double now = _clock();
        for (const auto& j : doc.at("lobbies")) {
            Lobby l;
            l.id = j.at("id").get<std::string>();
            l.name = j.at("name").get<std::string>();
            l.hostId = j.at("hostId").get<std::string>();
            l.maxPlayers = j.at("maxPlayers").get<int>();
            l.isPrivate = j.at("isPrivate").get<bool>();
            l.seq = j.at("seq").get<uint64_t>();
            l.reachable = j.at("reachable").get<bool>();
            l.origin = j.value("origin", "");
            if (!DataFromState(j.at("data"), l.data)) return fail("lobby " + l.id + ": bad data");
            for (const auto& m : j.at("players")) {
                LobbyMember member{m.at("id").get<std::string>(), {}};
                if (!DataFromState(m.at("data"), member.data)) return fail("lobby " + l.id + ": bad player data");
                l.players.push_back(std::move(member));
            }
            // Players are read before lobbies so that this lookup works. A lobby without a known
            // host could not be changed or deleted by anyone.
            auto host = players.find(l.hostId);
            if (host == players.end()) return fail("lobby " + l.id + ": its host is not a known player");
            host->second.lobbies++;
            // Liveness is not stored: every lobby gets one expiry period to send its next heartbeat.
            l.lastHeartbeat = now;
            lobbies[l.id] = std::move(l);
        }
        std::lock_guard lock(_mutex);
        _nextSeq = std::max<uint64_t>(doc.at("nextSeq").get<uint64_t>(), 1);
        // Raises the counter above every stored lobby: a saved value of 5 beside a lobby with
        // sequence 9 becomes 10, so new lobbies sort after the restored ones.
        for (const auto& [id, l] : lobbies) _nextSeq = std::max(_nextSeq, l.seq + 1);
        _players = std::move(players);
        _tokens = std::move(tokens);
        _lobbies = std::move(lobbies);
        Changed();
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("malformed lobby state: ") + e.what());
    }
    return true;
}

uint64_t LobbyStore::Version() {
    std::lock_guard lock(_mutex);
    return _version;
}

// Counts what is in the map without expiring first, so lobbies past their time are included until
// another call removes them.
size_t LobbyStore::LobbyCount() {
    std::lock_guard lock(_mutex);
    return _lobbies.size();
}

size_t LobbyStore::PlayerCount() {
    std::lock_guard lock(_mutex);
    return _players.size();
}

}  // namespace brisko::lobby
