// The gameplay scene against the runtime's empty frame: one frame while a level is being played, and
// loading the scene from its data.
#include <benchmark/benchmark.h>

#include "core/game_store.h"
#include "core/store_keys.h"
#include "gameplay/gp_gameplay.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "session/scene_library.h"

namespace {

namespace keys = core::keys;

// A runtime with the game's scenes, set to play career level 1 by car.
struct Game {
  platform::Runtime rt;
  session::SceneLibrary scenes{DRIVE_SOURCE_DIR "/scenes"};

  Game() {
    scenes.install(rt);
    core::ProgressStore& store = core::store(rt);
    store.set_int(keys::kSelectedMode, 1);
    store.set_int(keys::kCareerSelectedLevel, 1);
    store.set_string(keys::kLevelForVehicle, "car");
  }
};

// The baseline: a frame of a runtime with nothing in it.
void BM_EmptyFrame(benchmark::State& state) {
  platform::Runtime rt;
  for (auto _ : state) rt.frame();
}
BENCHMARK(BM_EmptyFrame);

// Frames of career level 1 once its cut scene is over and the car's controls are on. The tank is
// filled up again between batches of frames, so every frame timed is one of a running level (an
// empty tank would fail the level and leave a scene that does almost nothing).
void BM_Game1LevelFrame(benchmark::State& state) {
  constexpr int kBatch = 1000;
  Game game;
  if (!game.rt.load_scene_now("game1")) {
    state.SkipWithError("game1 does not load");
    return;
  }
  game.rt.run_frames(600);
  gp_gameplay* level = gp_gameplay::instance.get();
  platform::Slider* gauge = level ? level->fuel.get() : nullptr;
  if (!gauge || gauge->value <= 5) {
    state.SkipWithError("level 1 is not running");
    return;
  }
  const float full = gauge->value;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) game.rt.frame();
    state.PauseTiming();
    if (gauge->value <= 5) state.SkipWithError("the tank ran dry within a batch");
    gauge->set_value(full);
    state.ResumeTiming();
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Game1LevelFrame);

// Loading "game1" over the loaded one: the old scene's teardown, then the new one's objects and
// their created and enabled hooks.
void BM_LoadGame1(benchmark::State& state) {
  Game game;
  for (auto _ : state) {
    if (!game.rt.load_scene_now("game1")) {
      state.SkipWithError("game1 does not load");
      return;
    }
  }
}
BENCHMARK(BM_LoadGame1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
