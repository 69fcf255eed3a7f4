#include "platform/sdk/connectivity.h"

namespace platform {

Connectivity::Connectivity(Runtime& runtime) : runtime_(runtime), was_online_(online()) {
  runtime_.add_frame_end_hook([this] {
    const bool now = online();
    if (was_online_ && !now) ++drops_;
    was_online_ = now;
  });
}

bool Connectivity::online() const {
  const int reachability = runtime_.device().reachability;
  return reachability == 1 || reachability == 2;
}

Connectivity::Loss Connectivity::loss_since(Mark since) const {
  if (!since.online) return Loss::offline;
  return since.drops != drops_ || !online() ? Loss::lost : Loss::none;
}

}  // namespace platform
