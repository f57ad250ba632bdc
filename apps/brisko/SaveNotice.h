// Tells the player in the window, not only in the log, that progress is not being saved
// (a full disk, a data folder that cannot be read), for as long as that lasts.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/NoticeStrip.h"

namespace brisko {

class SaveNotice : public WorldSystem {
public:
    void AfterUpdate(World& world) override;
    /// The line shown, or empty while saving works.
    static std::string Line(const IPrefsStore& prefs);

private:
    NoticeStrip _strip{{"SaveNotice", 60, 0, 60, {0.55f, 0.05f, 0.05f, 1.0f}, 30}};
};

}  // namespace brisko
