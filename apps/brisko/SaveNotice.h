// Tells the player in the window, not only in the log, that progress is not being saved
// (a full disk, a data folder that cannot be read), for as long as that lasts.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class SaveNotice : public WorldSystem {
public:
    void AfterUpdate(World& world) override;
    /// The line shown, or empty while saving works.
    static std::string Line(const IPrefsStore& prefs);

private:
    Ref<GameObject> _notice;
    std::string _shown;
};

}  // namespace brisko
