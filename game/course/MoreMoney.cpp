#include "game/course/MoreMoney.h"
