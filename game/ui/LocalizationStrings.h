// The table of localized texts: Russian and English, the same keys in the same order.
// Built once per process; the table in use lasts for the whole process.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brisko {

/// Key to text, keeping the insertion order of the keys.
class LocalizedTable {
public:
    LocalizedTable() = default;
    explicit LocalizedTable(std::vector<std::pair<std::string, std::string>> entries);
    /// The text for key, or null when the key is not in the table.
    const std::string* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return _entries; }
    size_t size() const { return _entries.size(); }

private:
    std::vector<std::pair<std::string, std::string>> _entries;
    std::unordered_map<std::string, size_t> _index;
};

class LocalizationStrings {
public:
    /// True until the language has been picked once in this process.
    static inline bool first_start = true;

    static const LocalizedTable& StringsRu();
    static const LocalizedTable& StringsEn();
    /// The table in use: a copy of the Russian one until the first pick, then one of the two.
    static const LocalizedTable& Strings();

    /// "ru" selects the Russian table, "en" the English one; any other code changes nothing.
    static void SetLanguage(const std::string& lang);

    /// The link to the maker's page on the game portal, shown under "ourgamelink".
    static std::string OurGamesLink();

    /// Back to the state of a fresh process (tests run many "processes" in one).
    static void ResetProcessState();

private:
    static const LocalizedTable*& Current();
};

}  // namespace brisko
