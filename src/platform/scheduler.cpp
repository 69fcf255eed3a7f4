#include "platform/scheduler.h"

#include <algorithm>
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
  if (r.queued) ++stale_;
  r.queued = false;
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
  Routine& r = routines_[routine];
  // A routine stopped while it ran is destroyed as it yields: its wait would never be resumed.
  if (r.generation != generation) return;
  r.queued = true;
  r.leaf = leaf;
  queue(Kind::routine, routine, generation, clock, next_frame_only ? 0.0 : seconds);
}

Scheduler::Entry& Scheduler::Fifo::append() {
  if (count == slots.size()) {
    std::vector<Entry> bigger(slots.empty() ? 16 : slots.size() * 2);
    for (size_t i = 0; i < count; ++i) bigger[i] = slots[(head + i) & (slots.size() - 1)];
    slots.swap(bigger);
    head = 0;
  }
  ++count;
  return back();
}

inline void Scheduler::Fifo::pop_front() {
  head = (head + 1) & (slots.size() - 1);
  --count;
}

template <class Keep>
void Scheduler::Fifo::filter(Keep keep) {
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    const Entry e = slots[(head + i) & (slots.size() - 1)];
    if (keep(e)) slots[(head + kept++) & (slots.size() - 1)] = e;
  }
  count = kept;
}

inline Scheduler::Entry& Scheduler::Timeline::add(double due, uint64_t order) {
  // An entry that comes after the last of the run keeps the run in order. New entries have the
  // highest order so far; those that come near from the far heap may not.
  if (!in_order.empty()) {
    const Entry& last = in_order.back();
    if (due < last.due || (due == last.due && order < last.order)) return heap.emplace_back();
  }
  return in_order.append();
}

inline void Scheduler::Timeline::placed(const Entry& e) {
  if (!heap.empty() && &e == &heap.back()) std::push_heap(heap.begin(), heap.end(), Later());
}

inline bool Scheduler::Timeline::take(double limit, Entry& out) {
  const bool from_run = !in_order.empty() && (heap.empty() || !Later()(in_order.front(), heap.front()));
  if (from_run) {
    if (!(in_order.front().due <= limit)) return false;
    out = in_order.front();
    in_order.pop_front();
    return true;
  }
  if (heap.empty() || !(heap.front().due <= limit)) return false;
  std::pop_heap(heap.begin(), heap.end(), Later());
  out = heap.back();
  heap.pop_back();
  return true;
}

inline void Scheduler::queue(Kind kind, uint32_t index, uint32_t generation, Clock clock, double seconds,
                             double from) {
  // Filled in place: this runs for every wait.
  auto fill = [&](Entry& e, double due) {
    e.due = due;
    e.order = order_++;
    e.frame = frame_;
    e.index = index;
    e.is_invoke = kind == Kind::invoke;
    e.generation = generation;
  };
  // A wait of zero, or of a negative or NaN duration, resumes at the next frame.
  if (!(seconds > 0)) {
    fill(next_frame_.emplace_back(), 0);
    return;
  }
  const int c = clock == Clock::scaled ? 0 : 1;
  const double due = (from >= 0 ? from : now_[c]) + seconds;
  if (due > now_[c] + kNearHorizon) {
    fill(far_[c].emplace_back(), due);
    std::push_heap(far_[c].begin(), far_[c].end(), Later());
    return;
  }
  Entry& e = near_[c].add(due, order_);
  fill(e, due);
  near_[c].placed(e);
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
  inv.queued = true;
  queue(Kind::invoke, index, inv.generation, clock, delay);
  return {index, inv.generation};
}

bool Scheduler::invoke_pending(RoutineId id) const {
  return id.generation != 0 && id.index < invokes_.size() && invokes_[id.index].live &&
         invokes_[id.index].generation == id.generation;
}

void Scheduler::stop_invoke(RoutineId id) {
  if (!invoke_pending(id)) return;
  Invoke& inv = invokes_[id.index];
  if (inv.queued) ++stale_;
  inv.queued = false;
  inv.live = false;
  inv.call = nullptr;
  ++inv.generation;
  free_invokes_.push_back(id.index);
}

bool Scheduler::entry_live(const Entry& e) const {
  if (!e.is_invoke) {
    const Routine& r = routines_[e.index];
    return r.generation == e.generation && r.root && !r.cancelled;
  }
  const Invoke& inv = invokes_[e.index];
  return inv.live && inv.generation == e.generation;
}

inline void Scheduler::fire(const Entry& e) {
  if (!entry_live(e)) {
    if (stale_ > 0) --stale_;
    return;
  }
  if (!e.is_invoke) {
    Routine& r = routines_[e.index];
    r.queued = false;
    resume(e.index, r.leaf);
    return;
  }
  Invoke& inv = invokes_[e.index];
  inv.queued = false;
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
    invokes_[e.index].queued = true;
    queue(Kind::invoke, e.index, e.generation, clock, interval, e.due > 0 ? e.due : -1);
  }
}

void Scheduler::compact() {
  auto dead = [this](const Entry& e) { return !entry_live(e); };
  auto drop = [&](std::vector<Entry>& entries) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), dead), entries.end());
  };
  drop(next_frame_);
  for (int c = 0; c < 2; ++c) {
    Timeline& t = near_[c];
    t.in_order.filter([&](const Entry& e) { return !dead(e); });
    drop(t.heap);
    std::make_heap(t.heap.begin(), t.heap.end(), Later());
    drop(far_[c]);
    std::make_heap(far_[c].begin(), far_[c].end(), Later());
  }
  stale_ = 0;
}

void Scheduler::run_due() {
  // Stopped routines leave their entries behind; once they are as many as the live ones, drop them
  // all, so memory follows what is alive at a cost that is constant per stop.
  constexpr size_t kMinStale = 64;
  if (stale_ >= kMinStale) {
    size_t total = next_frame_.size();
    for (int c = 0; c < 2; ++c) total += near_[c].size() + far_[c].size();
    if (stale_ * 2 >= total) compact();
  }
  // Entries queued while this runs wait for a later frame.
  running_.swap(next_frame_);
  for (const Entry& e : running_) {
    if (e.frame >= frame_) {
      not_yet_.push_back(e);
      continue;
    }
    fire(e);
  }
  running_.clear();
  for (int c = 0; c < 2; ++c) {
    Timeline& near = near_[c];
    std::vector<Entry>& far = far_[c];
    while (!far.empty() && far.front().due <= now_[c] + kNearHorizon) {
      std::pop_heap(far.begin(), far.end(), Later());
      const Entry& e = far.back();
      Entry& moved = near.add(e.due, e.order);
      moved = e;
      near.placed(moved);
      far.pop_back();
    }
    Entry e;
    while (near.take(now_[c] + kDueTolerance, e)) {
      if (e.frame >= frame_) {
        not_yet_.push_back(e);
        continue;
      }
      fire(e);
    }
  }
  next_frame_.insert(next_frame_.end(), not_yet_.begin(), not_yet_.end());
  not_yet_.clear();
}

}  // namespace platform
