// The lobby service's state on disk: an SQLite database in WAL mode, each change committed
// (and synced) before the call that made it is answered.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "apps/brisko-lobby/LobbyStore.h"

struct sqlite3;

namespace brisko::lobby {

class StateDb {
public:
    StateDb() = default;
    ~StateDb();
    StateDb(const StateDb&) = delete;
    StateDb& operator=(const StateDb&) = delete;

    /// Opens (or creates) the database and its tables; false with a reason otherwise, and
    /// `notADatabase` set when the file holds something else.
    bool Open(const std::filesystem::path& file, std::string* error, bool* notADatabase = nullptr);
    /// The stored state as the store's state document; false with a reason when unreadable.
    bool Load(nlohmann::json& doc, std::string* error);
    bool Empty();
    /// One transaction: committed whole or not at all.
    bool Write(const StoreChanges& changes, std::string* error);

private:
    bool Exec(const char* sql, std::string* error);
    sqlite3* _db = nullptr;
};

}  // namespace brisko::lobby
