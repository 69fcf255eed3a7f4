#include "platform/services.h"

namespace platform {

int Device::random_range(int min, int max_exclusive) {
  if (max_exclusive <= min) return min;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max_exclusive) - min);
  // Rejection sampling: the largest multiple of span below 2^64 keeps the draw uniform.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t draw;
  do {
    draw = random_();
  } while (draw >= limit);
  return static_cast<int>(min + static_cast<int64_t>(draw % span));
}

}  // namespace platform
