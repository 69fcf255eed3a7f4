#include "platform/sdk/sdk_worker.h"

#include <algorithm>
#include <system_error>

#include "platform/threads.h"

namespace platform {

SdkWorker::SdkWorker(Runtime& runtime, Delivery delivery) : runtime_(runtime), delivery_(delivery) {
  runtime_.add_frame_end_hook([this] {
    hand_over_due();
    if (frame_waits_) wait_idle();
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
  scheduled_.push_back({due, order_++, std::move(step)});
}

void SdkWorker::cancel_all() {
  scheduled_.clear();
}

void SdkWorker::hand_over_due() {
  // The same tolerance as the scheduler's waits, so a delay of n frame steps ends on frame n.
  constexpr double kDueTolerance = 1e-9;
  const double now = runtime_.time().realtime();
  std::vector<Scheduled> due;
  auto keep = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                    [&](const Scheduled& s) { return s.due > now + kDueTolerance; });
  due.assign(std::make_move_iterator(keep), std::make_move_iterator(scheduled_.end()));
  scheduled_.erase(keep, scheduled_.end());
  if (due.empty()) return;
  std::sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  std::vector<std::function<void()>> callbacks;
  for (Scheduled& s : due) {
    if (std::function<void()> callback = s.step()) callbacks.push_back(std::move(callback));
  }
  if (callbacks.empty()) return;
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
  wake_.notify_all();
}

void SdkWorker::wait_idle() {
  if (delivery_ == Delivery::main_thread) return;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return stopping_ || (handed_.empty() && !busy_); });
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
