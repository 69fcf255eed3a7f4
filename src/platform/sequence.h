#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace platform {

class Scheduler;

// A timed sequence: a coroutine whose body reads like the steps of a behaviour,
//   co_await wait(2); show(panel); co_await wait_realtime(3); ...
// A Sequence is a move-only owner of its coroutine frame. Hand it to Component::start_sequence to
// run it (at once, up to its first wait), or co_await it from another sequence to run it inline.
class Sequence {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    Scheduler* scheduler = nullptr;  // set for the whole chain when the root starts
    uint32_t routine = 0;
    uint32_t generation = 0;
    std::coroutine_handle<> continuation;  // the sequence awaiting this one, if any

    Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle h) noexcept {
        auto next = h.promise().continuation;
        return next ? next : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Sequence() = default;
  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() { reset(); }

  explicit operator bool() const { return static_cast<bool>(handle_); }
  Handle release() { return std::exchange(handle_, {}); }

  // Awaiting a sequence runs it inline as part of the awaiting one's routine.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
    auto& child = handle_.promise();
    const auto& p = parent.promise();
    child.scheduler = p.scheduler;
    child.routine = p.routine;
    child.generation = p.generation;
    child.continuation = parent;
    return handle_;
  }
  void await_resume() noexcept {}

 private:
  explicit Sequence(Handle h) : handle_(h) {}
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

enum class Clock : uint8_t { scaled, real };

// A wait of zero (or of a negative or NaN duration) resumes on the next frame.
struct WaitAwaiter {
  double seconds;
  Clock clock;
  bool await_ready() const noexcept { return false; }
  // Defined in scheduler.h, inline: this runs for every wait.
  inline void await_suspend(Sequence::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// Waits in scaled game time (stands still while the time scale is 0).
inline WaitAwaiter wait(double seconds) {
  return {seconds, Clock::scaled};
}
// Waits in unscaled real time.
inline WaitAwaiter wait_realtime(double seconds) {
  return {seconds, Clock::real};
}
// Resumes on the next frame.
inline WaitAwaiter next_frame() {
  return {0, Clock::real};
}

}  // namespace platform
