// The word filter of the process: one live list, kept across scene loads. Its entries come
// from the scene (filterList) and from list files in the assets (listFiles), in that order.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "game/network/Censor.h"

namespace brisko::Censored {

class CensoredList : public Component {
public:
    static inline Ref<CensoredList> instance;

    Censor censor;
    std::vector<std::string> filterList;
    std::string locale = "ru";
    bool replace = false;
    /// Asset paths ("filters/ru.json") of JSON arrays of entries, appended to filterList.
    std::vector<std::string> listFiles;

    /// The filtered text; unchanged without a live list.
    static std::string ReplaceText(const std::string& text);

    /// Reads a list file: a JSON array of strings. Anything else is an error that leaves
    /// the entries as they were; entries that are not strings are skipped with a warning.
    static bool LoadListFile(const std::filesystem::path& file, std::vector<std::string>& entries);

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

}  // namespace brisko::Censored
