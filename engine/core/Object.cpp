/*
 * Gives each object an id and a shared handle that can outlive it; destruction marks the handle
 * dead.
 */
#include "engine/core/Object.h"

#include <atomic>

namespace brisko {

namespace {
std::atomic<uint64_t> g_nextInstanceId{1};
}

Object::Object() : _handle(std::make_shared<Handle>()), _instanceId(g_nextInstanceId++) { _handle->target = this; }

Object::~Object() {
    _handle->alive = false;
    _handle->target = nullptr;
}

}  // namespace brisko
