// The runtime's frame against plain loops over the same work.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <vector>

#include "platform/runtime.h"

using namespace platform;

namespace {

size_t heap_in_use() {
  return mallinfo2().uordblks;
}

class Ticker : public Component {
 public:
  void update() override { ++ticks; }
  int ticks = 0;
};

// The baseline: a plain loop over the same components, calling their update directly.
void BM_PlainVirtualLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Runtime rt;
  std::vector<Component*> components;
  for (int i = 0; i < n; ++i) components.push_back(rt.create_object("o")->add_component<Ticker>());
  for (auto _ : state) {
    for (Component* c : components) c->update();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(10000);

void BM_FrameWithUpdaters(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Runtime rt;
  for (int i = 0; i < n; ++i) rt.create_object("o")->add_component<Ticker>();
  rt.frame();  // starts
  for (auto _ : state) {
    rt.frame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameWithUpdaters)->Arg(10000);

void BM_EmptyFrame(benchmark::State& state) {
  Runtime rt;
  for (auto _ : state) rt.frame();
}
BENCHMARK(BM_EmptyFrame);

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
};

// 100 sequences due on every frame, beside `range(0)` sequences on long waits.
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

}  // namespace

BENCHMARK_MAIN();
