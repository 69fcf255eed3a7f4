/*
 * Compares the mark a request took when it was made with the device's drop count and reachability
 * when its answer is due.
 */
#include "platform/sdk/connectivity.h"

namespace platform {

Connectivity::Connectivity(Runtime& runtime) : runtime_(runtime) {}

bool Connectivity::online() const {
  return runtime_.device().online();
}

Connectivity::Loss Connectivity::loss_since(Mark since) const {
  if (!since.online) return Loss::offline;
  return since.drops != runtime_.device().connection_drops() || !online() ? Loss::lost : Loss::none;
}

}  // namespace platform
