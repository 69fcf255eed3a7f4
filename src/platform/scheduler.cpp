#include "platform/scheduler.h"

#include <algorithm>
#include <cmath>

#include "platform/component.h"

namespace platform {

namespace {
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
  if (r.generation < dropped_generation_) r.generation = dropped_generation_;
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
  Routine& r = routines_[index];
  r.resuming = false;
  // One that queued a wait as it yielded is neither done nor stopped.
  if (!r.queued) finish_if_done(index);
}

void Scheduler::finish_if_done(uint32_t index) {
  Routine& r = routines_[index];
  if (r.cancelled || (r.root && r.root.done())) release(index);
}

void Scheduler::Fifo::grow() {
  resize((mask + 1) * 2);
}

void Scheduler::Fifo::resize(size_t count) {
  const size_t new_mask = count - 1;
  auto moved = std::make_unique<Entry[]>(count);
  for (size_t at = head; at != tail; ++at) moved[at & new_mask] = slots[at & mask];
  slots = std::move(moved);
  mask = new_mask;
}

void Scheduler::Fifo::give_back_now() {
  size_t count = kKeptSlots;
  while (count < size() * 2) count *= 2;
  resize(count);
}

namespace {
// A vector that once held a burst keeps room for twice what it holds now.
template <class T>
void give_back_room(std::vector<T>& v) {
  constexpr size_t kKept = 1024;
  if (v.capacity() <= kKept || v.size() * 8 > v.capacity()) return;
  std::vector<T> smaller;
  smaller.reserve(std::max(kKept, v.size() * 2));
  smaller.assign(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(smaller);
}
}  // namespace

void Scheduler::give_back() {
  for (int c = 0; c < 2; ++c) {
    near_[c].in_order.give_back();
    give_back_room(near_[c].heap);
    give_back_room(far_[c]);
  }
  give_back_room(next_frame_);
  give_back_room(running_);
  give_back_room(not_yet_);
}

size_t Scheduler::room() const {
  size_t entries = next_frame_.capacity() + running_.capacity() + not_yet_.capacity();
  for (int c = 0; c < 2; ++c) {
    entries += near_[c].in_order.mask + 1 + near_[c].heap.capacity() + far_[c].capacity();
  }
  return entries + routines_.capacity() + free_routines_.capacity();
}

void Scheduler::trim_routines() {
  size_t end = routines_.size();
  while (end > 0 && !routines_[end - 1].root) --end;
  if (end == routines_.size()) return;
  for (size_t i = end; i < routines_.size(); ++i) {
    dropped_generation_ = std::max(dropped_generation_, routines_[i].generation);
  }
  routines_.resize(end);
  free_routines_.erase(std::remove_if(free_routines_.begin(), free_routines_.end(),
                                      [&](uint32_t index) { return index >= end; }),
                       free_routines_.end());
  give_back_room(routines_);
  give_back_room(free_routines_);
}

inline Scheduler::Entry& Scheduler::Fifo::append(double due) {
  if (full()) grow();
  last_due = due;
  return at(tail++);
}

template <class Keep>
void Scheduler::Fifo::filter(Keep keep) {
  size_t kept = head;
  for (size_t from = head; from != tail; ++from) {
    const Entry e = at(from);
    if (keep(e)) at(kept++) = e;
  }
  tail = kept;
  if (!empty()) last_due = back().due;
}

inline Scheduler::Entry& Scheduler::Timeline::add(double due, uint64_t order) {
  // An entry that comes after the last of the run keeps the run in order. New entries have the
  // highest order so far; those that come near from the far heap may not.
  if (!in_order.empty()) {
    const Entry& last = in_order.back();
    if (due < last.due || (due == last.due && order < last.order)) return heap.emplace_back();
  }
  return in_order.append(due);
}

inline void Scheduler::Timeline::placed(const Entry& e) {
  if (!heap.empty() && &e == &heap.back()) std::push_heap(heap.begin(), heap.end(), Later());
}

inline bool Scheduler::Timeline::take(double limit, Entry& out) {
  const bool from_run = !in_order.empty() && (heap.empty() || !Later()(in_order.front(), heap.front()));
  if (from_run) {
    if (!(in_order.front().due <= limit)) return false;
    out = in_order.front();
    ++in_order.head;
    return true;
  }
  if (heap.empty() || !(heap.front().due <= limit)) return false;
  std::pop_heap(heap.begin(), heap.end(), Later());
  out = heap.back();
  heap.pop_back();
  return true;
}

void Scheduler::queue(std::coroutine_handle<> leaf, uint32_t index, uint32_t generation, Clock clock,
                      double seconds, double from) {
  // A wait of zero, or of a negative or NaN duration, resumes at the next frame.
  if (!(seconds > 0)) {
    fill(next_frame_.emplace_back(), index, generation, 0, leaf);
    return;
  }
  const int c = clock == Clock::scaled ? 0 : 1;
  const double due = (from >= 0 ? from : now_[c]) + seconds;
  if (due > horizon_[c]) {
    fill(far_[c].emplace_back(), index, generation, due, leaf);
    std::push_heap(far_[c].begin(), far_[c].end(), Later());
    return;
  }
  Entry& e = near_[c].add(due, order_);
  fill(e, index, generation, due, leaf);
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
  queue({}, index, inv.generation, clock, delay);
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

// A routine's generation changes when it stops, so an entry of its generation is live.
inline bool Scheduler::entry_live(const Entry& e) const {
  if (!e.is_invoke()) return routines_[e.index].generation == e.generation;
  const Invoke& inv = invokes_[e.index];
  return inv.live && inv.generation == e.generation;
}

inline void Scheduler::fire(Entry e) {
  if (!entry_live(e)) {
    if (stale_ > 0) --stale_;
    return;
  }
  if (!e.is_invoke()) {
    routines_[e.index].queued = false;
    resume(e.index, e.leaf);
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
    queue({}, e.index, e.generation, clock, interval, e.due > 0 ? e.due : -1);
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
  // Every entry left names a live routine: the free slots at the end can go.
  trim_routines();
}

void Scheduler::run_due() {
  // Stopped routines leave their entries behind; once they are as many as the live ones, drop them
  // all, so memory follows what is alive at a cost that is constant per stop.
  if (stale_ >= kMinStale) {
    size_t total = next_frame_.size();
    for (int c = 0; c < 2; ++c) total += near_[c].size() + far_[c].size();
    if (stale_ * 2 >= total) compact();
  }
  // Entries queued while this runs wait for a later frame.
  running_.swap(next_frame_);
  for (size_t i = 0; i < running_.size(); ++i) {
    if (i + kAhead < running_.size()) prefetch(running_[i + kAhead]);
    const Entry& e = running_[i];
    if (queued_this_frame(e)) {
      not_yet_.push_back(e);
      continue;
    }
    fire(e);
  }
  running_.clear();
  for (int c = 0; c < 2; ++c) {
    Timeline& near = near_[c];
    std::vector<Entry>& far = far_[c];
    while (!far.empty() && far.front().due <= horizon_[c]) {
      std::pop_heap(far.begin(), far.end(), Later());
      const Entry& e = far.back();
      Entry& moved = near.add(e.due, e.order);
      moved = e;
      near.placed(moved);
      far.pop_back();
    }
    Fifo& run = near.in_order;
    const double limit = now_[c] + kDueTolerance;
    for (;;) {
      Entry e;
      if (near.heap.empty()) {
        // Only the ordered run: take its front directly.
        if (run.empty() || !(run.front().due <= limit)) break;
        e = run.front();
        ++run.head;
        prefetch(run.at(run.head + kAhead));
      } else if (!near.take(limit, e)) {
        break;
      }
      if (queued_this_frame(e)) {
        not_yet_.push_back(e);
        continue;
      }
      fire(e);
    }
  }
  next_frame_.insert(next_frame_.end(), not_yet_.begin(), not_yet_.end());
  not_yet_.clear();
  give_back();
}

}  // namespace platform
