#pragma once

#include <cstdint>
#include <functional>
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

  // Called by the wait awaiters.
  void suspend(Sequence::Handle leaf, uint32_t routine, uint32_t generation, Clock clock, double seconds,
               bool next_frame_only);

  size_t live_routines() const { return live_routines_; }

 private:
  struct Routine {
    Sequence::Handle root;
    std::coroutine_handle<> leaf;  // the innermost sequence, suspended at its wait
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
  enum class Kind : uint8_t { routine, invoke };
  struct Entry {
    double due;
    uint64_t order;       // insertion order keeps entries with equal due times first-in first-out
    uint64_t frame;       // the frame it was queued on: nothing resumes on the frame it waited on
    uint32_t index : 31;  // of the routine or the call
    uint32_t is_invoke : 1;
    uint32_t generation;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
  };
  // Entries in the order they were queued, in a ring that grows by doubling.
  struct Fifo {
    std::vector<Entry> slots;  // a power of two of them, or none
    size_t head = 0, count = 0;
    bool empty() const { return count == 0; }
    Entry& front() { return slots[head]; }
    Entry& back() { return slots[(head + count - 1) & (slots.size() - 1)]; }
    Entry& append();
    void pop_front();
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
    size_t size() const { return in_order.count + heap.size(); }
  };

  void resume(uint32_t index, std::coroutine_handle<> leaf);
  void finish_if_done(uint32_t index);
  void release(uint32_t index);
  void stop_invoke(RoutineId id);
  void fire(const Entry& e);
  bool entry_live(const Entry& e) const;
  // Queues the wait of a routine or call; `from` is the time it is measured from (now when < 0).
  void queue(Kind kind, uint32_t index, uint32_t generation, Clock clock, double seconds, double from = -1);
  void compact();

  std::vector<Routine> routines_;
  std::vector<uint32_t> free_routines_;
  std::vector<Invoke> invokes_;
  std::vector<uint32_t> free_invokes_;
  // Per clock: the entries due within kNearHorizon seconds, and the rest. Long waits sit in the far
  // heap untouched until they come near, so the queue that every frame works on stays small.
  static constexpr double kNearHorizon = 1.0;
  Timeline near_[2];
  std::vector<Entry> far_[2];
  std::vector<Entry> next_frame_;
  // Buffers of run_due, kept to reuse their memory.
  std::vector<Entry> running_, not_yet_;
  size_t stale_ = 0;  // entries in the queues whose routine or call was stopped
  double now_[2] = {0, 0};
  uint64_t frame_ = 0;
  uint64_t order_ = 0;
  size_t live_routines_ = 0;
};

}  // namespace platform
