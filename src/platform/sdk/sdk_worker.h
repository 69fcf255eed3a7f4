#pragma once
// The clock and the thread by which the ad SDK stand-ins deliver their callbacks.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime.h"

namespace platform {

// Callbacks due after a delay of the game's unscaled clock. At the end of the first frame on which
// a callback is due it is handed over: to a worker thread of the SDK's own (`Delivery::worker`),
// with the main thread waiting until the worker has run it, so every run sees it on the same
// frame; or to the main thread's queue for the next frame (`Delivery::main_thread`). Callbacks due
// on the same frame run in the order they were scheduled.
class SdkWorker {
 public:
  enum class Delivery { worker, main_thread };

  SdkWorker(Runtime& runtime, Delivery delivery);
  SdkWorker(const SdkWorker&) = delete;
  SdkWorker& operator=(const SdkWorker&) = delete;
  // Callbacks not yet run are dropped; a running one is waited for.
  ~SdkWorker();

  // A step runs on the main thread when it is handed over (the simulation's own state changes
  // there) and returns the callback to deliver, or nothing.
  using Step = std::function<std::function<void()>()>;
  // Main thread. `delay` in seconds of real time from now; 0 is the end of this frame.
  void schedule(double delay, Step step);
  // Drops every callback not yet handed over.
  void cancel_all();
  size_t pending() const { return scheduled_.size(); }

  // When false, the frame end hands callbacks to the worker without waiting for them, so they run
  // while the main thread goes on with its frames, as with a real SDK (the threaded tests).
  void set_frame_waits(bool waits) { frame_waits_ = waits; }
  // The frame end does both; apart, a test can race the worker against the main thread.
  void hand_over_due();
  // Returns once the worker has run everything handed to it; at once when nothing was handed.
  void wait_idle();

 private:
  void run();
  void deliver(std::vector<std::function<void()>>& callbacks);

  struct Scheduled {
    double due;
    Step step;
  };

  Runtime& runtime_;
  Runtime::FrameEndHook frame_end_ = 0;  // awake while callbacks are scheduled
  Delivery delivery_;
  bool frame_waits_ = true;
  // Main thread only. In order of due time, those due together in the order they were scheduled.
  std::vector<Scheduled> scheduled_;
  std::vector<Scheduled> due_;                    // the frame's, kept for its memory
  std::vector<std::function<void()>> callbacks_;  // the same
  bool handed_since_idle_ = false;                // the worker may still be running what it was handed

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::vector<std::function<void()>> handed_;  // under mutex_
  bool busy_ = false, stopping_ = false;
  std::thread thread_;  // started on first use
};

}  // namespace platform
