// Scene loading by build index, for buttons.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class SceneLoader : public Component {
public:
    /// Loads the scene at the end of the frame; an index outside the build list logs an
    /// error and loads nothing.
    void LoadScene(int id);
};

}  // namespace brisko
