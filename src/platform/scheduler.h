#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "platform/handle.h"
#include "platform/sequence.h"

namespace platform {

struct RoutineId {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const RoutineId&, const RoutineId&) = default;
};

// Runs timed sequences and delayed calls. Waiting entries sit in one heap per clock ordered by due
// time, so a frame costs in proportion to what is due, not to what is alive. A stopped routine's
// entries stay in the heap and are skipped by their generation when they come up.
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
    uint32_t generation = 0;
    bool resuming = false;
    bool cancelled = false;
  };
  struct Invoke {
    std::function<void()> call;
    Id owner;
    Clock clock = Clock::scaled;
    double interval = -1;
    uint32_t generation = 0;
    bool live = false;
  };
  enum class Kind : uint8_t { routine, invoke };
  struct Entry {
    double due;
    uint64_t order;  // insertion order keeps entries with equal due times first-in first-out
    uint64_t frame;  // the frame it was queued on: nothing resumes on the frame it waited on
    std::coroutine_handle<> leaf;
    uint32_t index;
    uint32_t generation;
    Kind kind;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
  };
  using Heap = std::priority_queue<Entry, std::vector<Entry>, Later>;

  void resume(uint32_t index, std::coroutine_handle<> leaf);
  void finish_if_done(uint32_t index);
  void release(uint32_t index);
  void stop_invoke(RoutineId id);
  void fire(const Entry& e);
  bool entry_live(const Entry& e) const;
  void queue(Entry e, Clock clock, double seconds, double from = -1);

  std::vector<Routine> routines_;
  std::vector<uint32_t> free_routines_;
  std::vector<Invoke> invokes_;
  std::vector<uint32_t> free_invokes_;
  // Per clock: the entries due within kNearHorizon seconds, and the rest. Long waits sit in the far
  // heap untouched until they come near, so the heap that every frame works on stays small.
  static constexpr double kNearHorizon = 1.0;
  Heap heaps_[2];
  Heap far_[2];
  std::vector<Entry> next_frame_;
  double now_[2] = {0, 0};
  uint64_t frame_ = 0;
  uint64_t order_ = 0;
  size_t live_routines_ = 0;
};

}  // namespace platform
