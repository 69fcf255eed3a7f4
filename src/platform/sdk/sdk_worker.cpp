#include "platform/sdk/sdk_worker.h"

#include <algorithm>
#include <system_error>

#include "platform/threads.h"

namespace platform {

SdkWorker::SdkWorker(Runtime& runtime, Delivery delivery) : runtime_(runtime), delivery_(delivery) {
  frame_end_ = runtime_.add_sleeping_frame_end_hook([this] {
    hand_over_due();
    if (frame_waits_) wait_idle();
    return !scheduled_.empty();
  });
}

SdkWorker::~SdkWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    handed_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SdkWorker::schedule(double delay, Step step) {
  const double due = runtime_.time().realtime() + (delay > 0 ? delay : 0);
  // After every entry due no later: those due together keep the order they were scheduled in.
  auto at = std::upper_bound(scheduled_.begin(), scheduled_.end(), due,
                             [](double d, const Scheduled& s) { return d < s.due; });
  scheduled_.insert(at, {due, std::move(step)});
  runtime_.wake(frame_end_);
}

void SdkWorker::cancel_all() {
  scheduled_.clear();
}

void SdkWorker::hand_over_due() {
  // The same tolerance as the scheduler's waits, so a delay of n frame steps ends on frame n.
  constexpr double kDueTolerance = 1e-9;
  const double limit = runtime_.time().realtime() + kDueTolerance;
  if (scheduled_.empty() || scheduled_.front().due > limit) return;  // at the cost of a test
  // Taken out before any step runs: a step may schedule or cancel, which changes scheduled_.
  auto end = std::upper_bound(scheduled_.begin(), scheduled_.end(), limit,
                              [](double d, const Scheduled& s) { return d < s.due; });
  due_.assign(std::make_move_iterator(scheduled_.begin()), std::make_move_iterator(end));
  scheduled_.erase(scheduled_.begin(), end);
  for (Scheduled& s : due_) {
    if (std::function<void()> callback = s.step()) callbacks_.push_back(std::move(callback));
  }
  due_.clear();
  if (!callbacks_.empty()) deliver(callbacks_);
  callbacks_.clear();
}

void SdkWorker::deliver(std::vector<std::function<void()>>& callbacks) {
  if (delivery_ == Delivery::main_thread) {
    for (auto& callback : callbacks) runtime_.main_thread().post(std::move(callback));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    for (auto& callback : callbacks) handed_.push_back(std::move(callback));
  }
  if (!thread_.joinable() && worker_threads()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
  }
  if (!thread_.joinable()) {
    // Without a thread of its own the SDK delivers on the caller's, which the game's hand-off
    // to the main thread absorbs just the same.
    std::vector<std::function<void()>> now_run;
    {
      std::lock_guard lock(mutex_);
      now_run.swap(handed_);
    }
    for (auto& callback : now_run) callback();
    return;
  }
  handed_since_idle_ = true;
  wake_.notify_all();
}

void SdkWorker::wait_idle() {
  if (!handed_since_idle_) return;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return stopping_ || (handed_.empty() && !busy_); });
  handed_since_idle_ = false;
}

void SdkWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !handed_.empty(); });
    if (stopping_) break;
    std::vector<std::function<void()>> batch;
    batch.swap(handed_);
    busy_ = true;
    lock.unlock();
    for (auto& callback : batch) callback();
    batch.clear();  // the callbacks' captures end on this thread, before the main thread goes on
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

}  // namespace platform
