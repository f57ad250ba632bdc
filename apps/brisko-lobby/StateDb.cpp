/*
 * Keeps players, lobbies and the next sequence number in three SQLite tables, each lobby as one
 * JSON text. Open must succeed before the rest is used; Load then gathers the tables into a single
 * JSON document, and Write applies a batch of puts and drops inside one transaction. The methods
 * share one connection and prepare their statements locally, so these are finalized before the
 * connection is closed.
 */
#include "apps/brisko-lobby/StateDb.h"

#include <sqlite3.h>

#include <memory>

#include "engine/core/JsonText.h"

namespace brisko::lobby {

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// A failed prepare leaves the pointer null, so callers test the Statement before stepping it.
Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return Statement(s, sqlite3_finalize);
}

// SQLITE_TRANSIENT makes SQLite copy the text at once. Write needs that: the string from dump() is
// gone before the statement is stepped.
void Bind(sqlite3_stmt* s, int i, const std::string& text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The byte count is asked for after the text, so it measures the UTF-8 form; SQL NULL becomes an
// empty string.
std::string Column(sqlite3_stmt* s, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

}  // namespace

StateDb::~StateDb() {
    if (_db) sqlite3_close(_db);
}

bool StateDb::Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = message ? message : sqlite3_errmsg(_db);
    sqlite3_free(message);
    return false;
}

bool StateDb::Open(const std::filesystem::path& file, std::string* error, bool* notADatabase) {
    if (notADatabase) *notADatabase = false;
    // SQLITE_OPEN_NOMUTEX drops SQLite's lock on the connection, so callers must not use it from
    // two threads at once.
    if (sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        if (error) *error = "cannot open " + file.string() + ": " + (_db ? sqlite3_errmsg(_db) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(_db, 5000);
    // WAL with a sync on every commit: an answered change survives a kill and a power cut.
    std::string why;
    // SQLite opens files lazily: one that holds something else is first noticed by these
    // statements, not by the open above.
    bool ok = Exec("PRAGMA journal_mode=WAL", &why) && Exec("PRAGMA synchronous=FULL", &why) &&
              Exec("CREATE TABLE IF NOT EXISTS players(id TEXT PRIMARY KEY, token TEXT NOT NULL);"
                   "CREATE TABLE IF NOT EXISTS lobbies(id TEXT PRIMARY KEY, state TEXT NOT NULL);"
                   "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);",
                   &why);
    if (!ok) {
        if (notADatabase) *notADatabase = sqlite3_errcode(_db) == SQLITE_NOTADB || sqlite3_errcode(_db) == SQLITE_CORRUPT;
        if (error) *error = file.string() + ": " + why;
        // The error code and text are read before this close; the null pointer then keeps the
        // destructor from closing again and makes Write refuse.
        sqlite3_close(_db);
        _db = nullptr;
    }
    return ok;
}

// Two players and no lobbies count as 2, so not empty. A failed read also gives false, so an
// unreadable database is not taken for a new one.
bool StateDb::Empty() {
    auto s = Prepare(_db, "SELECT (SELECT count(*) FROM players) + (SELECT count(*) FROM lobbies)");
    return s && sqlite3_step(s.get()) == SQLITE_ROW && sqlite3_column_int64(s.get(), 0) == 0;
}

bool StateDb::Load(nlohmann::json& doc, std::string* error) {
    nlohmann::json players = nlohmann::json::array(), lobbies = nlohmann::json::array();
    uint64_t nextSeq = 1;
    auto fail = [&](const std::string& why) {
        if (error) *error = why + ": " + sqlite3_errmsg(_db);
        return false;
    };
    auto p = Prepare(_db, "SELECT id, token FROM players");
    if (!p) return fail("cannot read the players");
    int rc;
    while ((rc = sqlite3_step(p.get())) == SQLITE_ROW)
        players.push_back({{"id", Column(p.get(), 0)}, {"token", Column(p.get(), 1)}});
    if (rc != SQLITE_DONE) return fail("cannot read the players");
    auto l = Prepare(_db, "SELECT state FROM lobbies");
    if (!l) return fail("cannot read the lobbies");
    while ((rc = sqlite3_step(l.get())) == SQLITE_ROW) {
        auto state = brisko::ParseJson(Column(l.get(), 0));
        if (state.is_discarded()) {
            if (error) *error = "a stored lobby is not valid JSON";
            return false;
        }
        lobbies.push_back(std::move(state));
    }
    if (rc != SQLITE_DONE) return fail("cannot read the lobbies");
    auto m = Prepare(_db, "SELECT value FROM meta WHERE key = 'nextSeq'");
    // Without a stored row the counter stays at 1.
    if (m && sqlite3_step(m.get()) == SQLITE_ROW) nextSeq = static_cast<uint64_t>(sqlite3_column_int64(m.get(), 0));
    // Assigned only here, so a failed load leaves the caller's document untouched.
    doc = {{"version", 1}, {"nextSeq", nextSeq}, {"players", std::move(players)}, {"lobbies", std::move(lobbies)}};
    return true;
}

bool StateDb::Write(const StoreChanges& changes, std::string* error) {
    if (!_db) {
        if (error) *error = "the database is not open";
        return false;
    }
    // IMMEDIATE takes the write lock now, so a competing writer is met here, after up to five
    // seconds of waiting, and not halfway through the batch.
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    auto fail = [&] {
        // Read before the ROLLBACK, which would replace the message.
        if (error) *error = sqlite3_errmsg(_db);
        Exec("ROLLBACK", nullptr);
        return false;
    };
    auto run = [&](const Statement& s) {
        bool ok = sqlite3_step(s.get()) == SQLITE_DONE;
        // A statement must be reset before it can be bound and stepped for the next record.
        sqlite3_reset(s.get());
        sqlite3_clear_bindings(s.get());
        return ok;
    };
    auto putPlayer = Prepare(_db, "INSERT OR REPLACE INTO players(id, token) VALUES(?, ?)");
    auto dropPlayer = Prepare(_db, "DELETE FROM players WHERE id = ?");
    auto putLobby = Prepare(_db, "INSERT OR REPLACE INTO lobbies(id, state) VALUES(?, ?)");
    auto dropLobby = Prepare(_db, "DELETE FROM lobbies WHERE id = ?");
    auto seq = Prepare(_db, "INSERT OR REPLACE INTO meta(key, value) VALUES('nextSeq', ?)");
    if (!putPlayer || !dropPlayer || !putLobby || !dropLobby || !seq) return fail();
    for (const auto& [id, token] : changes.putPlayers) {
        Bind(putPlayer.get(), 1, id);
        Bind(putPlayer.get(), 2, token);
        if (!run(putPlayer)) return fail();
    }
    // Drops run after puts, so an id in both lists ends up removed.
    for (const auto& id : changes.dropPlayers) {
        Bind(dropPlayer.get(), 1, id);
        if (!run(dropPlayer)) return fail();
    }
    for (const auto& [id, state] : changes.putLobbies) {
        Bind(putLobby.get(), 1, id);
        // Invalid UTF-8 is replaced; by default dump() would throw and leave the transaction open.
        Bind(putLobby.get(), 2, state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (!run(putLobby)) return fail();
    }
    for (const auto& id : changes.dropLobbies) {
        Bind(dropLobby.get(), 1, id);
        if (!run(dropLobby)) return fail();
    }
    sqlite3_bind_int64(seq.get(), 1, static_cast<sqlite3_int64>(changes.nextSeq));
    if (!run(seq)) return fail();
    if (!Exec("COMMIT", error)) {
        // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
        Exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

}  // namespace brisko::lobby
