#include "core/game_store.h"

#include <memory>

#include "platform/runtime.h"

namespace core {

using detail::StoreLink;

namespace {
void link_to(platform::Runtime& runtime, StoreLink& link, ProgressStore& store) {
  link.store = &store;
  if (link.hooked) return;
  link.hooked = true;
  runtime.add_frame_end_hook([&link] {
    if (link.store->uncommitted() > 0) link.store->commit();
  });
  runtime.add_lifecycle_hook([&link] { link.store->flush(); });
}
}  // namespace

void install_store(platform::Runtime& runtime, ProgressStore& store) {
  auto& link = runtime.service<StoreLink>();
  link_to(runtime, link, store);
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
