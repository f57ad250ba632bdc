/*
 * Keeps a game's preferences as typed values in memory and moves them to and from one JSON file.
 * Opening the file store takes an advisory lock, clears leftover temporary files and loads the
 * document; getters and setters then touch just the map, and nothing reaches the disk until Save
 * writes a new file and renames it over the old one. A load that fails in a way that could cost
 * the player data sets a flag that makes later saves refuse. In a browser build, Save also starts
 * an asynchronous copy to IndexedDB, whose errors surface one save later. The static Prefs calls
 * forward to the current world's store.
 */
#include "engine/core/Prefs.h"
#include "engine/core/JsonText.h"
#include "engine/core/NumberText.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/World.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The data folder lives in the browser's IndexedDB: the page mounts it before the game
// starts and says here when the browser refused it (a private window, storage off).
EM_JS(char*, brisko_storage_refused, (), {
    const why = Module["briskoStorageRefused"];
    return why ? stringToNewUTF8(String(why)) : 0;
});
// Writes the folder through to IndexedDB now; a failure shows at the next save.
// One write-through at a time: saves made while one runs are taken by one more after it.
EM_JS(void, brisko_storage_flush, (), {
    if (Module["briskoStorageRefused"] || typeof FS === "undefined") return;
    if (Module["briskoStorageBusy"]) { Module["briskoStorageAgain"] = true; return; }
    Module["briskoStorageBusy"] = true;
    var run = function() {
        // The false argument picks the direction: from the in-memory file system out to IndexedDB.
        FS.syncfs(false, function(err) {
            // Success stores an empty string, which clears an earlier error, since the getter
            // below treats it as no error.
            Module["briskoStorageWriteError"] = err ? String(err.message || err.name || err) : "";
            if (err) console.error("brisko: the browser did not keep the save: " + Module["briskoStorageWriteError"]);
            // The busy mark stays set across the extra run, and the again mark is cleared before
            // it starts, so a save made during that run can ask for one more. Three saves during
            // one run lead to a single further run.
            if (Module["briskoStorageAgain"]) { Module["briskoStorageAgain"] = false; run(); }
            else Module["briskoStorageBusy"] = false;
        });
    };
    run();
});
// The text is allocated on the C heap, so the caller frees it; null means the last finished
// write-through had no error.
EM_JS(char*, brisko_storage_write_error, (), {
    const why = Module["briskoStorageWriteError"];
    return why ? stringToNewUTF8(String(why)) : 0;
});
#endif

namespace brisko {

// A stored string is not parsed as a number; it yields the default, as a missing key does.
int IPrefsStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    if (auto* f = std::get_if<float>(&it->second)) {
        // A hand-edited file may hold 3.0 for an int.
        if (std::isfinite(*f) && *f >= -2147483648.0f && *f < 2147483648.0f) return static_cast<int>(*f);
    }
    return defaultValue;
}

float IPrefsStore::GetFloat(const std::string& key, float defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    // Large ints lose precision here: 16777217 comes back as 16777216.
    if (auto* i = std::get_if<int>(&it->second)) return static_cast<float>(*i);
    return defaultValue;
}

std::string IPrefsStore::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return defaultValue;
}

// Widening 0.1f directly gives 0.10000000149011612, and that is what the file would show; going
// through the shortest text gives the double 0.1 instead. JSON has no infinity or NaN, so those
// are stored as 0.
double FloatForJson(float v) {
    if (!std::isfinite(v)) return 0.0;
    return std::strtod(ShortestText(v).c_str(), nullptr);
}

FilePrefs::FilePrefs(std::filesystem::path file) : _path(std::move(file)) {
    std::error_code ec;
    if (_path.has_parent_path()) std::filesystem::create_directories(_path.parent_path(), ec);
    // The lock only tells a second game on the same folder that it is not alone.
    auto lock = _path;
    // A separate file carries the lock because Save replaces the preferences file by rename, which
    // would leave a lock on the old, replaced file. Close-on-exec keeps a launched program from
    // inheriting the descriptor and holding the lock after the game ends.
    lock += ".lock";
    _lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Non-blocking, so a second game starts at once with a warning instead of waiting for the
    // first to exit.
    if (_lockFd >= 0 && ::flock(_lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        _shared = true;
        Log::Warning("Another game is using the data folder of {0}; whichever saves last keeps its progress",
                     _path.string());
    }
    // Skipped while another game holds the lock, because a temporary file may be its save in
    // progress.
    if (_lockFd >= 0 && !_shared) {
        // Temporary files left by a game that was killed mid-save.
        std::string prefix = _path.filename().string() + ".tmp-";
        for (auto& e : std::filesystem::directory_iterator(_path.has_parent_path() ? _path.parent_path() : ".", ec))
            if (e.path().filename().string().starts_with(prefix)) std::filesystem::remove(e.path(), ec);
    }
    Reload();
}

// Closing the descriptor releases the lock. Unsaved values are not written here.
FilePrefs::~FilePrefs() {
    if (_lockFd >= 0) ::close(_lockFd);
}

namespace {

// Appends to out and sets err only on failure. The errno value is copied before close, which may
// change it.
bool ReadWhole(const std::filesystem::path& path, std::string& out, int& err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Names have one-second resolution, so a second damaged file within the same second gets "-1"
// appended, then "-2", and an earlier copy is not overwritten.
std::filesystem::path AsideName(const std::filesystem::path& path) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::error_code ec;
    for (int n = 0;; ++n) {
        auto aside = path;
        aside += ".corrupt-" + std::string(stamp) + (n ? "-" + std::to_string(n) : "");
        if (!std::filesystem::exists(aside, ec)) return aside;
    }
}

}  // namespace

void FilePrefs::Reload() {
    // Cleared before reading, so every early return below leaves an empty store.
    _values.clear();
    _readFailed = false;
    _saveProblem.clear();
#ifdef __EMSCRIPTEN__
    if (char* why = brisko_storage_refused()) {
        _readFailed = true;
        _saveProblem = std::string("the browser refuses to keep data for this page (") + why + ")";
        std::free(why);
        Log::Error("Progress cannot be kept: {0}; the game runs without saving", _saveProblem);
        return;
    }
#endif
    std::string text;
    int err = 0;
    if (!ReadWhole(_path, text, err)) {
        // A missing file is a normal first start: the store is empty and saving stays allowed.
        if (err == ENOENT) return;
        // Not ours to move or overwrite: the player may fix the permissions and keep it all.
        _readFailed = true;
        _saveProblem = "cannot read " + _path.string() + ": " + std::strerror(err);
        Log::Error("Cannot read preferences {0}: {1}; the game runs without saving and leaves the file as it is",
                   _path.string(), std::strerror(err));
        return;
    }
    bool tooDeep = false;
    nlohmann::json doc = ParseJson(text, kMaxJsonDepth, &tooDeep);
    // A document that parses but is not an object, such as [1], is set aside too, since it has no
    // keys to load.
    if (doc.is_discarded() || !doc.is_object()) {
        const std::string damage =
            tooDeep ? "nests values more than " + std::to_string(kMaxJsonDepth) + " levels deep" : "does not parse";
        auto aside = AsideName(_path);
        std::error_code ec;
        std::filesystem::rename(_path, aside, ec);
        // With the damaged file still in place, a save would overwrite it, so saving is turned
        // off.
        if (ec) {
            _readFailed = true;
            _saveProblem = "cannot move the damaged " + _path.string() + " aside: " + ec.message();
            Log::Error("Preferences file {0} {1} and cannot be moved aside ({2}); the game runs without saving",
                       _path.string(), damage, ec.message());
            return;
        }
        Log::Error("Preferences file {0} {1} (it is damaged); it is kept as {2} and the game starts "
                   "with fresh progress",
                   _path.string(), damage, aside.string());
        return;
    }
    for (auto& [key, value] : doc.items()) {
        if (value.is_number_integer()) {
            // The parser holds non-negative integers as unsigned, and they are compared as such:
            // 18446744073709551615 read as signed would look like -1 and pass. A value such as
            // 3000000000 falls through to the text copy below.
            bool fits = value.is_number_unsigned() ? value.get<uint64_t>() <= INT32_MAX
                                                   : value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX;
            if (fits) {
                _values[key] = static_cast<int>(value.get<int64_t>());
                continue;
            }
        } else if (value.is_number_float()) {
            double d = value.get<double>();
            // A double beyond float range, such as 1e300, fails this test and is kept as text.
            if (std::isfinite(static_cast<float>(d))) {
                _values[key] = static_cast<float>(d);
                continue;
            }
        } else if (value.is_string()) {
            _values[key] = value.get<std::string>();
            continue;
        }
        // Kept as text under its own key, so nothing the player had is lost or bent.
        std::string aside = key + "_corrupt";
        // Booleans, nulls, arrays and nested objects end up here as well. The original key stays
        // unset, so getters return their defaults for it.
        _values[aside] = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        Log::Warning("Preferences key {0} holds a value this store cannot keep; its text is kept under {1}", key,
                     aside);
    }
}

namespace {
// A write may take fewer bytes than asked: if 4 of 10 go out, the next call sends the remaining 6
// from offset 4. On false, errno still holds the cause for the caller.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

// Writes the whole map to a temporary file, flushes it, then renames it into place, so a failure
// before the rename leaves the previous save intact.
bool FilePrefs::Save() {
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [key, value] : _values) {
        if (auto* i = std::get_if<int>(&value))
            doc[key] = *i;
        else if (auto* f = std::get_if<float>(&value))
            doc[key] = FloatForJson(*f);
        else
            doc[key] = std::get<std::string>(value);
    }
    // The reason was recorded by Reload and is left untouched, so it stays readable through
    // saveProblem.
    if (_readFailed) {
        Log::Error("Progress not saved: {0}", _saveProblem);
        return false;
    }
    // Invalid UTF-8 in a string is written as replacement characters; the default handler would
    // throw and lose the whole save.
    std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::error_code ec;
    // An error here is not checked because opening the temporary file then fails and reports it.
    if (_path.has_parent_path()) std::filesystem::create_directories(_path.parent_path(), ec);
    // A name of its own, so two games on one folder never write into each other's file.
    static std::atomic<unsigned> serial{0};
    auto tmp = _path;
    // The process id separates running games and the serial separates saves within one. The
    // ".tmp-" part must match the prefix the constructor sweeps.
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    auto fail = [&](const std::string& what, int err) {
        _saveProblem = what + ": " + std::strerror(err);
        Log::Error("Progress not saved: {0}", _saveProblem);
        ::unlink(tmp.c_str());
        return false;
    };
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot write " + tmp.string(), errno);
    // The data must reach the disk before the rename; otherwise a power cut could leave the real
    // name pointing at an incomplete file.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Taken before close can change errno; it has meaning only when ok is false.
    int err = errno;
    ::close(fd);
    if (!ok) return fail("cannot write " + tmp.string(), err);
    if (::rename(tmp.c_str(), _path.c_str()) != 0) return fail("cannot replace " + _path.string(), errno);
    _saveProblem.clear();
#ifdef __EMSCRIPTEN__
    // The write-through is asynchronous, so this error belongs to an earlier save. The new file is
    // already in the in-memory file system, and the retry below carries it along.
    if (char* why = brisko_storage_write_error()) {
        _saveProblem = std::string("the browser did not keep the last save (") + why + ")";
        std::free(why);
        Log::Error("Progress not saved: {0}", _saveProblem);
        brisko_storage_flush();  // try again: a freed quota takes it
        return false;
    }
    // Returns before the copy finishes, so true does not yet mean the browser has kept the data.
    brisko_storage_flush();
    return true;
#endif
    // Make the rename itself durable.
    int dfd = ::open(_path.has_parent_path() ? _path.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened does not fail the save, as the new file is already in place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Looked up on every call, so a change of current world takes effect at once.
IPrefsStore& Prefs::store() { return World::Require().prefs(); }
int Prefs::GetInt(const std::string& key, int d) { return store().GetInt(key, d); }
float Prefs::GetFloat(const std::string& key, float d) { return store().GetFloat(key, d); }
std::string Prefs::GetString(const std::string& key, const std::string& d) { return store().GetString(key, d); }
void Prefs::SetInt(const std::string& key, int v) { store().SetInt(key, v); }
void Prefs::SetFloat(const std::string& key, float v) { store().SetFloat(key, v); }
void Prefs::SetString(const std::string& key, const std::string& v) { store().SetString(key, v); }
bool Prefs::HasKey(const std::string& key) { return store().HasKey(key); }
void Prefs::DeleteKey(const std::string& key) { store().DeleteKey(key); }
void Prefs::DeleteAll() { store().DeleteAll(); }
bool Prefs::Save() { return store().Save(); }

// A variable set to an empty string counts as unset. BRISKO_DATA_DIR is used exactly as given,
// while the other choices get a brisko subfolder: XDG_DATA_HOME=/data gives /data/brisko. With
// none of the three set, the system's temporary folder is used.
std::filesystem::path PersistentDataPath() {
    std::filesystem::path dir;
    if (const char* d = std::getenv("BRISKO_DATA_DIR"); d && *d)
        dir = d;
    else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        dir = std::filesystem::path(x) / "brisko";
    else if (const char* h = std::getenv("HOME"); h && *h)
        dir = std::filesystem::path(h) / ".local/share/brisko";
    else
        dir = std::filesystem::temp_directory_path() / "brisko";
    std::error_code ec;
    // The path is returned even when the folder could not be created; the failure then shows when
    // a file in it is opened.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace brisko
