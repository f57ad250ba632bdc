// The leave button of a networked game: back to the menu, or only off the server.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class LeaveButtonControl : public Component {
public:
    /// Build index of the menu.
    static constexpr int kMenuScene = 0;

    void LeaveStage();
    void Fields(FieldVisitor& v) override { v("_leaveOrLoad", _leaveOrLoad); }

private:
    bool _leaveOrLoad = true;
};

}  // namespace brisko
