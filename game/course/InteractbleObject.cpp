/*
 * Runs an overridable coroutine on request. A second DoSomeThing does not stop a routine still
 * running, while DisabledObject ends them all.
 */
#include "game/course/InteractbleObject.h"

namespace brisko {

void InteractbleObject::DoSomeThing(float timetointeraction) { StartRoutine(Interaction(timetointeraction)); }

Routine InteractbleObject::Interaction(float) { co_await Wait::NextFrame(); }

void InteractbleObject::DisabledObject() { StopAllRoutines(); }

}  // namespace brisko
