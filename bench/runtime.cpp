// The runtime's frame against bare floors measured in the same run: plain loops of virtual calls
// over small heap objects, and bare coroutine resumes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

#include "platform/runtime.h"

using namespace platform;

namespace {

// Both what malloc's arenas hold in use and its blocks mapped on their own (the large ones).
size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Reports the time of one iteration divided by `per_iteration`, as "ns_each".
void per_item(benchmark::State& state, double per_iteration) {
  state.counters["ns_each"] = benchmark::Counter(
      per_iteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000);
}

// ---- Update dispatch

class Ticker : public Component {
 public:
  void update() override { ++ticks; }
  int ticks = 0;
};

// The floor: a plain loop of virtual update calls over small objects, each allocated on its own.
// Small has two classes, so the compiler cannot replace the calls by the one body it knows (it does
// with a single class, which BM_InlinedHeapLoop shows: a loop of increments, no call at all).
struct Small {
  virtual ~Small() = default;
  virtual void update() = 0;
};
struct SmallTicker : Small {
  void update() override { ++ticks; }
  int ticks = 0;
};
struct SmallCounter : Small {
  void update() override { ticks += 2; }
  int ticks = 0;
};
struct Single {
  virtual ~Single() = default;
  virtual void update() = 0;
};
struct SingleTicker : Single {
  void update() override { ++ticks; }
  int ticks = 0;
};

template <class Base, class Made>
void heap_loop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Base>> objects;
  for (int i = 0; i < n; ++i) objects.push_back(std::make_unique<Made>());
  for (auto _ : state) {
    for (const auto& o : objects) o->update();
    benchmark::ClobberMemory();
  }
  per_item(state, n);
}

void BM_PlainHeapLoop(benchmark::State& state) {
  std::unique_ptr<Small> other = std::make_unique<SmallCounter>();
  benchmark::DoNotOptimize(other.get());
  heap_loop<Small, SmallTicker>(state);
}
BENCHMARK(BM_PlainHeapLoop)->Apply(sizes);

void BM_InlinedHeapLoop(benchmark::State& state) {
  heap_loop<Single, SingleTicker>(state);
}
BENCHMARK(BM_InlinedHeapLoop)->Apply(sizes);

// A plain loop calling update on the runtime's own components: the layout without the frame.
void BM_PlainLoopOverComponents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Runtime rt;
  std::vector<Component*> components;
  for (int i = 0; i < n; ++i) components.push_back(rt.create_object("o")->add_component<Ticker>());
  for (auto _ : state) {
    for (Component* c : components) c->update();
    benchmark::ClobberMemory();
  }
  per_item(state, n);
}
BENCHMARK(BM_PlainLoopOverComponents)->Apply(sizes);

void BM_FrameWithUpdaters(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Runtime rt;
  for (int i = 0; i < n; ++i) rt.create_object("o")->add_component<Ticker>();
  rt.frame();  // starts
  for (auto _ : state) {
    rt.frame();
    benchmark::ClobberMemory();
  }
  per_item(state, n);
}
BENCHMARK(BM_FrameWithUpdaters)->Apply(sizes);

void BM_EmptyFrame(benchmark::State& state) {
  Runtime rt;
  for (auto _ : state) rt.frame();
}
BENCHMARK(BM_EmptyFrame);

// ---- Timed sequences

// The floor: a coroutine that suspends forever, resumed by hand.
struct Bare {
  struct promise_type {
    Bare get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  std::coroutine_handle<promise_type> handle;
};

Bare bare_loop(int* counter) {
  for (;;) {
    ++*counter;
    co_await std::suspend_always{};
  }
}

// n coroutine frames, each resumed once an iteration.
void BM_BareResume(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  int counter = 0;
  std::vector<std::coroutine_handle<>> handles;
  for (int i = 0; i < n; ++i) handles.push_back(bare_loop(&counter).handle);
  for (auto _ : state) {
    for (auto h : handles) h.resume();
    benchmark::ClobberMemory();
  }
  for (auto h : handles) h.destroy();
  benchmark::DoNotOptimize(counter);
  per_item(state, n);
}
BENCHMARK(BM_BareResume)->Arg(100)->Arg(1000)->Arg(10000);

class Waiter : public Component {
 public:
  Sequence forever() {
    for (;;) co_await wait(1e9);
  }
  Sequence every_frame() {
    for (;;) co_await next_frame();
  }
  Sequence short_waits() {
    for (;;) co_await wait(1.0 / 120);  // due on every frame
  }
  Sequence half_second() {
    for (;;) co_await wait(0.5);
  }
};

// n timed waits due on every frame; ns_each is the frame's time per due wait.
void BM_DueTimedWaits(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Runtime rt;
  auto* w = rt.create_object("w")->add_component<Waiter>();
  for (int i = 0; i < n; ++i) w->start_sequence(w->short_waits());
  rt.frame();
  for (auto _ : state) rt.frame();
  per_item(state, n);
}
BENCHMARK(BM_DueTimedWaits)->Arg(100)->Arg(1000)->Arg(10000);

void BM_NextFrameResumes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Runtime rt;
  auto* w = rt.create_object("w")->add_component<Waiter>();
  for (int i = 0; i < n; ++i) w->start_sequence(w->every_frame());
  rt.frame();
  for (auto _ : state) rt.frame();
  per_item(state, n);
}
BENCHMARK(BM_NextFrameResumes)->Arg(100)->Arg(10000);

// 100 sequences due each frame, beside `range(0)` sequences on long waits.
void BM_DueSequencesBesideIdleOnes(benchmark::State& state) {
  const int idle = static_cast<int>(state.range(0));
  Runtime rt;
  auto* w = rt.create_object("w")->add_component<Waiter>();
  for (int i = 0; i < idle; ++i) w->start_sequence(w->forever());
  for (int i = 0; i < 100; ++i) w->start_sequence(w->short_waits());
  rt.frame();
  for (auto _ : state) rt.frame();
  state.counters["idle"] = idle;
}
BENCHMARK(BM_DueSequencesBesideIdleOnes)->Arg(0)->Arg(10000);

void BM_BytesPerIdleSequence(benchmark::State& state) {
  for (auto _ : state) {
    Runtime rt;
    auto* w = rt.create_object("w")->add_component<Waiter>();
    const int n = 10000;
    const size_t before = heap_in_use();
    for (int i = 0; i < n; ++i) w->start_sequence(w->forever());
    const size_t after = heap_in_use();
    state.counters["bytes_per_idle_sequence"] = static_cast<double>(after - before) / n;
  }
}
BENCHMARK(BM_BytesPerIdleSequence)->Iterations(1);

// A long wait started and stopped on every frame, 200,000 times: what the heap keeps of them.
void BM_StoppedLongWaits(benchmark::State& state) {
  constexpr int kFrames = 200000;
  for (auto _ : state) {
    Runtime rt;
    auto* w = rt.create_object("w")->add_component<Waiter>();
    rt.run_frames(10);
    const size_t before = heap_in_use();
    for (int i = 0; i < kFrames; ++i) {
      w->stop_sequence(w->start_sequence(w->forever()));
      rt.frame();
    }
    const size_t after = heap_in_use();
    state.counters["bytes_kept_per_frame"] =
        static_cast<double>(after > before ? after - before : 0) / kFrames;
  }
}
BENCHMARK(BM_StoppedLongWaits)->Iterations(1)->Unit(benchmark::kMillisecond);

// 100,000 waits of half a second started and stopped within one frame: what the heap keeps of them
// after the next frame, per wait (the floor: nothing).
void BM_MemoryAfterABurst(benchmark::State& state) {
  constexpr int kBurst = 100000;
  for (auto _ : state) {
    Runtime rt;
    auto* w = rt.create_object("w")->add_component<Waiter>();
    rt.run_frames(10);
    const size_t before = heap_in_use();
    std::vector<RoutineId> ids;
    ids.reserve(kBurst);
    for (int i = 0; i < kBurst; ++i) ids.push_back(w->start_sequence(w->half_second()));
    for (RoutineId id : ids) w->stop_sequence(id);
    std::vector<RoutineId>().swap(ids);
    rt.frame();
    const size_t after = heap_in_use();
    state.counters["bytes_kept_per_wait"] = static_cast<double>(after > before ? after - before : 0) / kBurst;
  }
}
BENCHMARK(BM_MemoryAfterABurst)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
