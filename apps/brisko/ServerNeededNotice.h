// The online course opened without a server (from the scene list, or after the server
// went away): it says that it needs one and offers the way back to the menu, instead of
// leaving an empty course.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class ServerNeededNotice : public WorldSystem {
public:
    ~ServerNeededNotice() override;
    void AfterUpdate(World& world) override;
    /// Whether the notice is on screen (the state file).
    bool shown() const { return static_cast<bool>(_notice); }

    static constexpr const char* kLine =
        "This course is played online and needs a server.\nStart one with --server, then join it with --connect.";

private:
    void Show(World& world);
    Ref<GameObject> _notice;
};

}  // namespace brisko
