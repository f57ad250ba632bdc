// The player's progress record, kept whole as compact JSON text under the "save" key.
#pragma once

#include <string>
#include <vector>

namespace brisko {

struct PlayerProgress {
    // Declaration order is the order of the members in the stored text.
    int askAuthorize = 0;
    int askReject = 0;
    std::string checkpoints;  // JSON text of an array of booleans
    int coins = 0;
    int freeskin = 0;
    std::string language = "ru";
    std::string USER_NAME_KEY;
    std::string USER_SKIN_KEY;  // JSON text of the appearance record
    std::string platform;

    /// Compact JSON, one member per field in declaration order. Text that is not valid
    /// UTF-8 is stored with replacement characters rather than refused.
    std::string ToJson() const;

    /// What reading stored text found.
    struct ReadResult {
        bool parsed = false;                 // false: not a JSON object at all
        std::vector<std::string> badMembers;  // members of the wrong type, left at their default
        bool ok() const { return parsed && badMembers.empty(); }
    };

    /// Reads members by name: a missing member keeps its default, an unknown one is
    /// ignored, a member of the wrong type keeps its default and is reported.
    static PlayerProgress FromJson(const std::string& text, ReadResult& result);

    bool operator==(const PlayerProgress&) const = default;
};

}  // namespace brisko
