#pragma once

#include <memory>

#include "core/progress_store.h"
#include "platform/runtime.h"

namespace core {

namespace detail {
// The runtime's link to its store.
struct StoreLink : platform::Service {
  // The store outlives the runtime (a relaunch keeps it): it must not wake this one's hook after.
  ~StoreLink() override {
    if (store) store->clear_uncommitted_observer(this);
  }
  ProgressStore* store = nullptr;
  std::unique_ptr<ProgressStore> own;  // the fallback of a runtime that was given none
  bool hooked = false;
  platform::Runtime::FrameEndHook commit_hook = 0;
};
ProgressStore& fallback_store(platform::Runtime& runtime);
}  // namespace detail

// Connects a store to a runtime: the game reaches it with `store(runtime)`, and it commits at the end of
// every frame and at once when the app goes to the background or quits. The store outlives runtimes (a
// relaunch keeps its contents), so the runtime only borrows it.
void install_store(platform::Runtime& runtime, ProgressStore& store);

// The store of this runtime; a runtime without an installed store gets an empty in-memory one.
// Inline: the game reads its progress every frame.
inline ProgressStore& store(platform::Runtime& runtime) {
  const detail::StoreLink* link = runtime.find_service<detail::StoreLink>();
  return link && link->store ? *link->store : detail::fallback_store(runtime);
}

}  // namespace core
