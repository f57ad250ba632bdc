// Names of the preference keys. Settings that are not progress live under keys of their
// own; progress lives in one record under `save`.
#pragma once

#include <string>
#include <vector>

namespace brisko {

class PlayerStoreConsts {
public:
    static inline const std::string save = "save";
    /// Raw text of a stored record that could not be read, kept so nothing is lost.
    static inline const std::string save_corrupt = "save_corrupt";
    static inline const std::string local = "local";
    static inline const std::string audio = "audio";
    static inline const std::string music = "music";
    static inline const std::string sensitivity = "sensitivity";
    static inline const std::string USER_GUID_KEY = "user_guid";
    static inline const std::string USER_NAME_KEY = "user_name";
    static inline const std::string USER_SKIN_KEY = "user_skin";

    // Declared names whose values live inside the record; no code uses them as keys.
    static inline const std::string livetime = "livetime";
    static inline const std::string coins = "coins";
    static inline const std::string sex = "sex";
    static inline const std::string askAuthorize = "askAuthorize";
    static inline const std::string askReject = "askReject";
    static inline const std::string checkpoint = "checkpoint";
    static inline const std::string checkpoints = "checkpoints";
    static inline const std::string adsTimer = "adsTimer";
    static inline const std::string adsPause = "adsPause";

    // Defaults on read of the keys that hold values.
    static inline const std::string localDefault = "ru";
    static constexpr float audioDefault = 1.0f;
    static constexpr float musicDefault = 1.0f;
    static constexpr float sensitivityDefault = 0.25f;

    enum class Kind { Int, Float, String, Unused };
    struct KeyInfo {
        std::string key;
        Kind kind;
        std::string defaultText;  // the default on read, as text ("" for none)
        std::string use;          // who reads or writes it
    };
    /// Every key the game uses, the table's own and those other components use by literal
    /// text, for tools and the settings inspector.
    static const std::vector<KeyInfo>& AllKeys();
};

}  // namespace brisko
