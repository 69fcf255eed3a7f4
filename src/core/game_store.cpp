/*
 * Ties a runtime to one store through a shared link. The frame-end and lifecycle hooks are
 * registered once and read the link's store when they run, so replacing the store needs no new
 * hooks.
 */
#include "core/game_store.h"

#include <memory>

#include "platform/runtime.h"

namespace core {

using detail::StoreLink;

namespace {
void link_to(platform::Runtime& runtime, StoreLink& link, ProgressStore& store) {
  if (!link.hooked) {
    link.hooked = true;
    // Awake while there is something to commit; a commit that fails keeps it awake, to try again.
    link.commit_hook = runtime.add_sleeping_frame_end_hook([&link] {
      link.store->commit();
      return link.store->uncommitted() > 0;
    });
    runtime.add_lifecycle_hook([&link] { link.store->flush(); });
  }
  if (link.store != &store && link.store) link.store->clear_uncommitted_observer(&link);
  store.set_uncommitted_observer(&link, [&runtime, hook = link.commit_hook] { runtime.wake(hook); });
  link.store = &store;
  // Values written before the observer was set woke nothing, so they need this wake.
  if (store.uncommitted() > 0) runtime.wake(link.commit_hook);
}
}  // namespace

void install_store(platform::Runtime& runtime, ProgressStore& store) {
  auto& link = runtime.service<StoreLink>();
  link_to(runtime, link, store);
  // Only after linking, which still calls into the old store, possibly this one.
  link.own.reset();
}

ProgressStore& detail::fallback_store(platform::Runtime& runtime) {
  auto& link = runtime.service<StoreLink>();
  if (!link.store) {
    link.own = ProgressStore::in_memory();
    link_to(runtime, link, *link.own);
  }
  return *link.store;
}

}  // namespace core
