// Marks the scene object of the coin offer; it has no fields or behaviour of its own.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class MoreMoney : public Component {};

}  // namespace brisko
