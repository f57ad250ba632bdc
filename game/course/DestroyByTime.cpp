/*
 * Start hands the whole wait to the world's delayed Destroy, so no countdown is kept here.
 */
#include "game/course/DestroyByTime.h"

namespace brisko {

void DestroyByTime::Start() { world().Destroy(&gameObject(), _time); }

}  // namespace brisko
