/*
 * Keeps one process-wide atomic switch that starts as whether the build supports threads.
 */
#include "platform/threads.h"

#include <atomic>

namespace platform {

namespace {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kHasThreads = false;
#else
constexpr bool kHasThreads = true;
#endif

std::atomic<bool> threads_on{kHasThreads};

}  // namespace

bool worker_threads() {
  return threads_on.load();
}

void set_worker_threads(bool on) {
  // Without thread support, a request for true still stores false.
  threads_on.store(on && kHasThreads);
}

}  // namespace platform
