#pragma once

#include "core/progress_store.h"

namespace platform {
class Runtime;
}

namespace core {

// Connects a store to a runtime: the game reaches it with `store(runtime)`, and it commits at the end of
// every frame and at once when the app goes to the background or quits. The store outlives runtimes (a
// relaunch keeps its contents), so the runtime only borrows it.
void install_store(platform::Runtime& runtime, ProgressStore& store);

// The store of this runtime; a runtime without an installed store gets an empty in-memory one.
ProgressStore& store(platform::Runtime& runtime);

}  // namespace core
