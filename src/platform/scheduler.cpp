#include "platform/scheduler.h"

#include <cmath>

#include "platform/component.h"

namespace platform {

namespace {
// Clocks advance by sums of the frame step; this absorbs their rounding so that a wait of exactly
// n frames resumes on the n-th frame.
constexpr double kDueTolerance = 1e-9;

// A free slot of `slots`, reused or appended.
template <class T>
uint32_t take_slot(std::vector<T>& slots, std::vector<uint32_t>& free) {
  if (free.empty()) {
    slots.push_back({});
    return static_cast<uint32_t>(slots.size() - 1);
  }
  const uint32_t index = free.back();
  free.pop_back();
  return index;
}
}  // namespace

void WaitAwaiter::await_suspend(Sequence::Handle h) const noexcept {
  auto& p = h.promise();
  if (p.scheduler) p.scheduler->suspend(h, p.routine, p.generation, clock, seconds, next_frame_only);
}

Scheduler::~Scheduler() {
  for (uint32_t i = 0; i < routines_.size(); ++i) {
    if (routines_[i].root && !routines_[i].resuming) routines_[i].root.destroy();
  }
}

RoutineId Scheduler::start(Sequence sequence) {
  Sequence::Handle root = sequence.release();
  if (!root) return {};
  const uint32_t index = take_slot(routines_, free_routines_);
  Routine& r = routines_[index];
  r.root = root;
  ++r.generation;
  r.resuming = false;
  r.cancelled = false;
  ++live_routines_;
  auto& promise = root.promise();
  promise.scheduler = this;
  promise.routine = index;
  promise.generation = r.generation;
  RoutineId id{index, r.generation};
  resume(index, root);
  return id;
}

bool Scheduler::running(RoutineId id) const {
  return id.generation != 0 && id.index < routines_.size() &&
         routines_[id.index].generation == id.generation && routines_[id.index].root &&
         !routines_[id.index].cancelled;
}

void Scheduler::stop(RoutineId id) {
  if (!running(id)) return;
  Routine& r = routines_[id.index];
  if (r.resuming) {
    // A routine that stops itself (or is stopped by what it calls) is destroyed once it yields.
    r.cancelled = true;
    ++r.generation;
    return;
  }
  release(id.index);
}

void Scheduler::release(uint32_t index) {
  Routine& r = routines_[index];
  if (r.root) r.root.destroy();
  r.root = {};
  ++r.generation;
  r.cancelled = false;
  free_routines_.push_back(index);
  --live_routines_;
}

void Scheduler::resume(uint32_t index, std::coroutine_handle<> leaf) {
  routines_[index].resuming = true;
  leaf.resume();
  // resume() may have started further routines and grown the vector: index again.
  routines_[index].resuming = false;
  finish_if_done(index);
}

void Scheduler::finish_if_done(uint32_t index) {
  Routine& r = routines_[index];
  if (r.cancelled || (r.root && r.root.done())) release(index);
}

void Scheduler::suspend(Sequence::Handle leaf, uint32_t routine, uint32_t generation, Clock clock,
                        double seconds, bool next_frame_only) {
  queue({0, order_++, frame_, leaf, routine, generation, Kind::routine}, clock,
        next_frame_only ? 0.0 : seconds);
}

void Scheduler::queue(Entry e, Clock clock, double seconds, double from) {
  // A wait of zero, or of a negative or NaN duration, resumes at the next frame.
  if (!(seconds > 0)) {
    next_frame_.push_back(e);
    return;
  }
  const int c = clock == Clock::scaled ? 0 : 1;
  e.due = (from >= 0 ? from : now_[c]) + seconds;
  (e.due <= now_[c] + kNearHorizon ? heaps_[c] : far_[c]).push(e);
}

RoutineId Scheduler::invoke(Id owner, std::function<void()> call, Clock clock, double delay,
                            double interval) {
  const uint32_t index = take_slot(invokes_, free_invokes_);
  Invoke& inv = invokes_[index];
  inv.call = std::move(call);
  inv.owner = owner;
  inv.clock = clock;
  inv.interval = interval;
  ++inv.generation;
  inv.live = true;
  queue({0, order_++, frame_, {}, index, inv.generation, Kind::invoke}, clock, delay);
  return {index, inv.generation};
}

bool Scheduler::invoke_pending(RoutineId id) const {
  return id.generation != 0 && id.index < invokes_.size() && invokes_[id.index].live &&
         invokes_[id.index].generation == id.generation;
}

void Scheduler::stop_invoke(RoutineId id) {
  if (!invoke_pending(id)) return;
  Invoke& inv = invokes_[id.index];
  inv.live = false;
  inv.call = nullptr;
  ++inv.generation;
  free_invokes_.push_back(id.index);
}

bool Scheduler::entry_live(const Entry& e) const {
  if (e.kind == Kind::routine) {
    const Routine& r = routines_[e.index];
    return r.generation == e.generation && r.root && !r.cancelled;
  }
  const Invoke& inv = invokes_[e.index];
  return inv.live && inv.generation == e.generation;
}

void Scheduler::fire(const Entry& e) {
  if (!entry_live(e)) return;
  if (e.kind == Kind::routine) {
    resume(e.index, e.leaf);
    return;
  }
  Invoke& inv = invokes_[e.index];
  if (detail::component_slots().get(inv.owner) == nullptr) {
    stop_invoke({e.index, e.generation});
    return;
  }
  // Copy the call: it may cancel itself or schedule further calls, which can move the vector.
  std::function<void()> call = inv.call;
  const double interval = inv.interval;
  const Clock clock = inv.clock;
  if (interval < 0) stop_invoke({e.index, e.generation});
  call();
  if (interval >= 0 && invoke_pending({e.index, e.generation})) {
    // Repeat from the due time, not from the frame it ran on, so the period does not drift.
    queue({0, order_++, frame_, {}, e.index, e.generation, Kind::invoke}, clock, interval,
          e.due > 0 ? e.due : -1);
  }
}

void Scheduler::run_due() {
  // Entries queued while this runs wait for a later frame.
  std::vector<Entry> next_frame;
  next_frame.swap(next_frame_);
  std::vector<Entry> not_yet;
  for (const Entry& e : next_frame) {
    if (e.frame >= frame_) {
      not_yet.push_back(e);
      continue;
    }
    fire(e);
  }
  for (int c = 0; c < 2; ++c) {
    Heap& heap = heaps_[c];
    while (!far_[c].empty() && far_[c].top().due <= now_[c] + kNearHorizon) {
      heap.push(far_[c].top());
      far_[c].pop();
    }
    while (!heap.empty() && heap.top().due <= now_[c] + kDueTolerance) {
      Entry e = heap.top();
      heap.pop();
      if (e.frame >= frame_) {
        not_yet.push_back(e);
        continue;
      }
      fire(e);
    }
  }
  next_frame_.insert(next_frame_.end(), not_yet.begin(), not_yet.end());
}

}  // namespace platform
