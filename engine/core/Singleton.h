// The two singleton policies for a component's static Instance.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/World.h"

namespace brisko {

/// Newest wins: the component published last is the Instance.
template <class T>
void PublishNewest(Ref<T>& instance, T* self) {
    instance = Ref<T>(self);
}

/// A duplicate removes itself: keeps the live Instance and destroys self's object.
/// Returns false when self was the duplicate.
template <class T>
bool PublishOrRemoveSelf(Ref<T>& instance, T* self, bool destroyObject = true) {
    if (instance && instance.get() != self) {
        if (destroyObject)
            self->world().Destroy(&self->gameObject());
        else
            self->world().Destroy(self);
        return false;
    }
    instance = Ref<T>(self);
    return true;
}

/// On destroy: clear Instance only while it still points at self.
template <class T>
void ClearIfSelf(Ref<T>& instance, T* self) {
    if (instance.rawUnchecked() == self) instance.reset();
}

}  // namespace brisko
