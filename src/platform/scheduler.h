#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/handle.h"
#include "platform/sequence.h"

namespace platform {

struct RoutineId {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const RoutineId&, const RoutineId&) = default;
};

// Runs timed sequences and delayed calls. Waiting entries are kept per clock in order of due time,
// so a frame costs in proportion to what is due, not to what is alive. Waits of one length queued
// frame after frame come due in the order they were queued, so most entries go to the end of a
// queue that is already in order and are taken from its front; the rest sit in a heap, and the two
// are merged as they come due. A stopped routine's entry is skipped by its generation when it comes
// up, and the queues are compacted once such entries are as many as the live ones.
class Scheduler {
 public:
  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

  // The clocks as of the current frame; waits are measured from these.
  void set_now(double scaled, double real, uint64_t frame) {
    now_[0] = scaled;
    now_[1] = real;
    horizon_[0] = scaled + kNearHorizon;
    horizon_[1] = real + kNearHorizon;
    if (frame != frame_) frame_start_ = order_;
    frame_ = frame;
  }

  // Starts a routine and runs it at once up to its first wait. Its owner stops it.
  RoutineId start(Sequence sequence);
  void stop(RoutineId id);
  bool running(RoutineId id) const;

  // A call after `delay` seconds of `clock`, then every `interval` seconds if interval >= 0.
  RoutineId invoke(Id owner, std::function<void()> call, Clock clock, double delay, double interval = -1);
  void cancel_invoke(RoutineId id) { stop_invoke(id); }
  bool invoke_pending(RoutineId id) const;

  // Resumes every routine and call that is due on this frame.
  void run_due();
  // Whether run_due has anything to do: most frames resume nothing.
  inline bool anything_due() const;

  // Called by the wait awaiters.
  inline void suspend(Sequence::Handle leaf, uint32_t routine, uint32_t generation, Clock clock,
                      double seconds);

  size_t live_routines() const { return live_routines_; }
  // What the scheduler keeps room for: routine slots and waiting entries (those of the frame's own
  // lists included), for the tests of what a burst leaves behind.
  size_t room() const;

 private:
  struct Routine {
    Sequence::Handle root;
    // Bumped when the routine stops or its slot is reused: an entry of an older generation is
    // stale, so a matching generation alone says the routine is alive and not cancelled.
    uint32_t generation = 0;
    bool resuming = false;
    bool cancelled = false;
    bool queued = false;  // an entry of the current generation waits in a queue
  };
  struct Invoke {
    std::function<void()> call;
    Id owner;
    Clock clock = Clock::scaled;
    double interval = -1;
    uint32_t generation = 0;
    bool live = false;
    bool queued = false;
  };
  // A routine has one entry of its generation at most, so the entry can carry the coroutine to
  // resume: a due wait reads the routine's slot only for its generation.
  struct Entry {
    double due;
    // Insertion order keeps entries with equal due times first-in first-out; entries from the
    // current frame's order on were queued on it, and nothing resumes on the frame it waited on.
    uint64_t order;
    std::coroutine_handle<> leaf;  // a routine's innermost sequence, suspended at its wait; none for a call
    uint32_t index;                // of the routine or the call
    uint32_t generation;
    bool is_invoke() const { return !leaf; }
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
  };
  // Entries in the order they were queued, in a ring that grows by doubling. Positions only
  // grow; an entry's slot is its position masked, which growing keeps, so positions held while
  // entries are added stay valid.
  struct Fifo {
    static constexpr size_t kFirstSize = 16;
    static constexpr size_t kKeptSlots = 1024;  // rings up to this size keep their room
    std::unique_ptr<Entry[]> slots = std::make_unique<Entry[]>(kFirstSize);
    size_t mask = kFirstSize - 1;
    size_t head = 0, tail = 0;
    // The due time of the last entry added; of no meaning while the ring is empty.
    double last_due = -std::numeric_limits<double>::infinity();
    bool empty() const { return head == tail; }
    size_t size() const { return tail - head; }
    bool full() const { return tail - head > mask; }
    Entry& front() { return slots[head & mask]; }
    Entry& at(size_t position) { return slots[position & mask]; }
    Entry& back() { return slots[(tail - 1) & mask]; }
    Entry& append(double due);  // the slot for an entry due then
    void grow();
    void resize(size_t slots);  // a power of two no smaller than the entries
    // Gives back most of the ring once it holds far fewer entries than it has room for.
    void give_back() {
      if (mask >= kKeptSlots && size() * 8 <= mask) give_back_now();
    }
    void give_back_now();
    template <class Keep>
    void filter(Keep keep);
  };
  // Entries of one clock by due time: a run already in order, and a heap for the entries that
  // arrive out of order.
  struct Timeline {
    Fifo in_order;
    std::vector<Entry> heap;
    Entry& add(double due, uint64_t order);  // the slot for an entry due then, of that order
    void placed(const Entry& e);             // after add's slot was filled
    // Takes the earliest entry when it is due by `limit`.
    bool take(double limit, Entry& out);
    size_t size() const { return in_order.size() + heap.size(); }
  };

  // A routine's entry names its coroutine, a call's none.
  void fill(Entry& e, uint32_t index, uint32_t generation, double due, std::coroutine_handle<> leaf) {
    e.due = due;
    e.order = order_++;
    e.leaf = leaf;
    e.index = index;
    e.generation = generation;
  }
  bool queued_this_frame(const Entry& e) const { return e.order >= frame_start_; }
  // Due waits resume coroutines all over the heap: each asks for the frame of the one a few places
  // on while it runs. A slot past the last holds an old or empty entry, and a prefetch of what
  // it names does no harm.
  static constexpr size_t kAhead = 8;
  // An old entry may name a slot given back after a burst: its address is only computed, as a
  // number, never read.
  void prefetch(const Entry& ahead) const {
    if (ahead.is_invoke()) return;
    __builtin_prefetch(ahead.leaf.address());
    const uintptr_t slot = reinterpret_cast<uintptr_t>(routines_.data()) + ahead.index * sizeof(Routine);
    __builtin_prefetch(reinterpret_cast<const void*>(slot));
  }
  void resume(uint32_t index, std::coroutine_handle<> leaf);
  void finish_if_done(uint32_t index);
  void release(uint32_t index);
  void stop_invoke(RoutineId id);
  void fire(Entry e);
  bool entry_live(const Entry& e) const;
  // Queues the wait of a routine (`leaf`, the coroutine that waits) or of a call (no `leaf`);
  // `from` is the time it is measured from (now when < 0).
  void queue(std::coroutine_handle<> leaf, uint32_t index, uint32_t generation, Clock clock, double seconds,
             double from = -1);
  void compact();
  // After a burst of waits: the capacity far above what is in use goes back to the heap.
  void give_back();
  // Drops the free routine slots past the last live one (entries name live routines only then).
  void trim_routines();

  std::vector<Routine> routines_;
  std::vector<uint32_t> free_routines_;
  // The highest generation of a slot dropped from the end of routines_: a slot made again there
  // starts above it, so no id of the dropped one names the new routine.
  uint32_t dropped_generation_ = 0;
  std::vector<Invoke> invokes_;
  std::vector<uint32_t> free_invokes_;
  // Per clock: the entries due within kNearHorizon seconds, and the rest. Long waits sit in the far
  // heap untouched until they come near, so the queue that every frame works on stays small.
  static constexpr double kNearHorizon = 1.0;
  Timeline near_[2];
  double horizon_[2] = {kNearHorizon, kNearHorizon};  // now_ + kNearHorizon
  std::vector<Entry> far_[2];
  std::vector<Entry> next_frame_;
  // Buffers of run_due, kept to reuse their memory.
  std::vector<Entry> running_, not_yet_;
  size_t stale_ = 0;                       // entries in the queues whose routine or call was stopped
  static constexpr size_t kMinStale = 64;  // fewer are not worth a compaction
  // Clocks advance by sums of the frame step; this absorbs their rounding so that a wait of exactly
  // n frames resumes on the n-th frame.
  static constexpr double kDueTolerance = 1e-9;
  double now_[2] = {0, 0};
  uint64_t frame_ = 0;
  uint64_t order_ = 0;
  uint64_t frame_start_ = 0;  // order_ when the current frame began
  size_t live_routines_ = 0;
};

// The common wait, inline: one that comes due within the near horizon after the last entry of its
// clock's ordered run, while the run has room, goes straight to the run's end.
inline void Scheduler::suspend(Sequence::Handle leaf, uint32_t routine, uint32_t generation, Clock clock,
                               double seconds) {
  Routine& r = routines_[routine];
  // A routine stopped while it ran is destroyed as it yields: its wait would never be resumed.
  if (r.generation != generation) return;
  r.queued = true;
  const int c = clock == Clock::scaled ? 0 : 1;
  const double due = now_[c] + seconds;
  Fifo& run = near_[c].in_order;
  // Not after the last entry (and so in order) only while the ring is not empty; queue() sees to
  // an empty one.
  if (seconds > 0 && due <= horizon_[c] && due >= run.last_due && !run.full()) {
    fill(run.at(run.tail), routine, generation, due, leaf);
    ++run.tail;
    run.last_due = due;
    return;
  }
  queue(leaf, routine, generation, clock, seconds);
}

inline bool Scheduler::anything_due() const {
  if (!next_frame_.empty() || stale_ >= kMinStale) return true;
  for (int c = 0; c < 2; ++c) {
    // The same tolerance as run_due's, which takes what is due by then.
    const double limit = now_[c] + kDueTolerance;
    const Timeline& near = near_[c];
    if (!near.in_order.empty() && near.in_order.slots[near.in_order.head & near.in_order.mask].due <= limit)
      return true;
    if (!near.heap.empty() && near.heap.front().due <= limit) return true;
    if (!far_[c].empty() && far_[c].front().due <= horizon_[c]) return true;
  }
  return false;
}

inline void WaitAwaiter::await_suspend(Sequence::Handle h) const noexcept {
  auto& p = h.promise();
  if (p.scheduler) p.scheduler->suspend(h, p.routine, p.generation, clock, seconds);
}

}  // namespace platform
