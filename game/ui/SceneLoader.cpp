#include "game/ui/SceneLoader.h"

namespace brisko {

void SceneLoader::LoadScene(int id) {
    // The scene manager refuses an index outside the build list with an error line.
    world().sceneManager().LoadScene(id);
}

}  // namespace brisko
