#include "engine/core/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace brisko {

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
    if (auto* i = std::get_if<int>(&it->second)) return static_cast<float>(*i);
    return defaultValue;
}

std::string IPrefsStore::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return defaultValue;
}

double FloatForJson(float v) {
    if (!std::isfinite(v)) return 0.0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return d;
}

FilePrefs::FilePrefs(std::filesystem::path file) : _path(std::move(file)) { Reload(); }

void FilePrefs::Reload() {
    _values.clear();
    std::error_code ec;
    if (!std::filesystem::exists(_path, ec)) return;
    std::ifstream in(_path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        auto aside = _path;
        aside += ".corrupt";
        std::filesystem::rename(_path, aside, ec);
        Log::Error("Preferences file {0} does not parse; kept as {1}, starting empty", _path.string(),
                   aside.string());
        return;
    }
    for (auto& [key, value] : doc.items()) {
        if (value.is_number_integer()) {
            auto v = value.get<int64_t>();
            if (v >= INT32_MIN && v <= INT32_MAX)
                _values[key] = static_cast<int>(v);
            else
                _values[key] = static_cast<float>(v);
        } else if (value.is_number()) {
            _values[key] = static_cast<float>(value.get<double>());
        } else if (value.is_string()) {
            _values[key] = value.get<std::string>();
        } else {
            Log::Warning("Preferences key {0} holds neither a number nor a string; ignored", key);
        }
    }
}

namespace {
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
    std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::error_code ec;
    if (_path.has_parent_path()) std::filesystem::create_directories(_path.parent_path(), ec);
    auto tmp = _path;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("Cannot write preferences {0}: {1}", tmp.string(), std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!ok) {
        Log::Error("Cannot write preferences {0}: {1}", tmp.string(), std::strerror(err));
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), _path.c_str()) != 0) {
        Log::Error("Cannot replace preferences {0}: {1}", _path.string(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(_path.has_parent_path() ? _path.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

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
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace brisko
