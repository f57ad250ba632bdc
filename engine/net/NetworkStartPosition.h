// A place where the server puts new players: the manager hands them out in turn, ordered
// by `order`.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace brisko {

class NetworkStartPosition : public Component {
public:
    int order = 0;
    void Fields(FieldVisitor& v) override { v("order", order); }
};

}  // namespace brisko
