// The preferences store: int, float and string values by key, with defaults on read.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace brisko {

class IPrefsStore {
public:
    using Value = std::variant<int, float, std::string>;
    virtual ~IPrefsStore() = default;
    int GetInt(const std::string& key, int defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetInt(const std::string& key, int value) { _values[key] = value; }
    void SetFloat(const std::string& key, float value) { _values[key] = value; }
    void SetString(const std::string& key, std::string value) { _values[key] = std::move(value); }
    bool HasKey(const std::string& key) const { return _values.count(key) != 0; }
    void DeleteKey(const std::string& key) { _values.erase(key); }
    void DeleteAll() { _values.clear(); }
    /// Writes the values to lasting storage; false (and an error logged) when that failed.
    virtual bool Save() = 0;
    const std::map<std::string, Value>& values() const { return _values; }
    /// Why the last Save failed, or why this store cannot save at all; empty while saving works.
    const std::string& saveProblem() const { return _saveProblem; }

protected:
    std::map<std::string, Value> _values;
    std::string _saveProblem;
};

/// Keeps values in memory only; Save counts calls, for tests.
class MemoryPrefs : public IPrefsStore {
public:
    bool Save() override {
        ++saveCount;
        return true;
    }
    int saveCount = 0;
};

/// One JSON object in a file, replaced atomically on Save (temporary file, flush, rename).
class FilePrefs : public IPrefsStore {
public:
    explicit FilePrefs(std::filesystem::path file);
    ~FilePrefs() override;
    FilePrefs(const FilePrefs&) = delete;
    FilePrefs& operator=(const FilePrefs&) = delete;
    bool Save() override;
    /// Reads the file again, dropping unsaved values. A file that does not parse is kept
    /// aside as "<name>.corrupt-<time>" and the store starts empty. A file that cannot be
    /// read at all is left alone and the store does not save.
    void Reload();
    const std::filesystem::path& path() const { return _path; }
    /// Whether another store (another running game) held the file's lock when this one opened.
    bool sharedWithAnother() const { return _shared; }

private:
    std::filesystem::path _path;
    int _lockFd = -1;
    bool _shared = false;
    bool _readFailed = false;
};

/// Reads a number text as the shortest decimal that round-trips the float.
double FloatForJson(float v);

/// The current world's store.
class Prefs {
public:
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetInt(const std::string& key, int value);
    static void SetFloat(const std::string& key, float value);
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static bool Save();
    static IPrefsStore& store();
};

/// $BRISKO_DATA_DIR, else $XDG_DATA_HOME/brisko, else ~/.local/share/brisko. Created on demand.
std::filesystem::path PersistentDataPath();

}  // namespace brisko
