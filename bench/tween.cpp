// A frame of running tweens against the bare work they do: an easing evaluation and a position write
// per object.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/runtime.h"
#include "platform/sdk/tween.h"

using namespace platform;

namespace {

constexpr int kObjects = 1000;
const Ease kCurves[] = {Ease::quad_in_out, Ease::back_out, Ease::sine_in, Ease::linear};

std::vector<ObjectRef> make_objects(Runtime& rt) {
  std::vector<ObjectRef> objects;
  for (int i = 0; i < kObjects; ++i) objects.push_back(rt.create_object("o"));
  return objects;
}

// The floor: for each object, one easing evaluation and one position write, in a plain loop.
void BM_BareEaseAndWrite(benchmark::State& state) {
  Runtime rt;
  std::vector<Object*> objects;
  for (ObjectRef o : make_objects(rt)) objects.push_back(o.get());
  const Vec3 from{0, 0, 0}, to{10, 5, 0};
  float t = 0;
  for (auto _ : state) {
    t = t >= 1 ? 0 : t + 1.0f / 120;
    for (size_t i = 0; i < objects.size(); ++i) {
      const float eased = ease(kCurves[i % 4], t);
      objects[i]->set_position(from + (to - from) * eased);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareEaseAndWrite);

// A whole frame of the runtime with 1,000 ping-pong moves running, one per object.
void BM_FrameWithRunningTweens(benchmark::State& state) {
  Runtime rt;
  Tweening& tweens = rt.service<Tweening>();
  const std::vector<ObjectRef> objects = make_objects(rt);
  for (size_t i = 0; i < objects.size(); ++i) {
    TweenOptions o;
    o.duration = 2;
    o.ease = kCurves[i % 4];
    o.loop = Loop::ping_pong;
    tweens.move_to(objects[i], Vec3{10, 5, 0}, o);
  }
  rt.frame();
  for (auto _ : state) {
    rt.frame();
    benchmark::ClobberMemory();
  }
  state.counters["tweens"] = static_cast<double>(tweens.count());
}
BENCHMARK(BM_FrameWithRunningTweens);

}  // namespace

BENCHMARK_MAIN();
