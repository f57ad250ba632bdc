// Registers the animation synchronisation components for scene files.
#pragma once

namespace brisko {
void RegisterAnimationSyncTypes();
}
