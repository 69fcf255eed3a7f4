#pragma once
// The device's connection as the SDK stand-ins' network layers see it. A request made offline fails,
// and so does one whose connection goes before its answer is due, even when it is back by then: the
// request broke with it. One per runtime (`runtime.service<Connectivity>()`), main thread only.

#include <cstdint>

#include "platform/runtime.h"

namespace platform {

class Connectivity : public Service {
 public:
  explicit Connectivity(Runtime& runtime);

  // Reachability 1 (carrier data) or 2 (local network).
  bool online() const;

  // What a request keeps when it is made, to tell at its answer whether the connection held.
  struct Mark {
    bool online = true;
    uint64_t drops = 0;
  };
  Mark mark() const { return {online(), runtime_.device().connection_drops()}; }

  // Why a request made at `since` cannot be answered now: it was made offline, or the connection
  // went while it was under way; `none` when it held.
  enum class Loss { none, offline, lost };
  Loss loss_since(Mark since) const;

 private:
  // Drops are those the device sees at frame ends (Device::connection_drops), so that one that is
  // over by the answer still counts, without a frame-end hook of its own.
  Runtime& runtime_;
};

}  // namespace platform
