// The window's level physics against the headless frame it runs beside: a frame of career level 1
// with and without a physics step before it, the car driven round in circles.
#include <benchmark/benchmark.h>

#include "core/game_store.h"
#include "core/store_keys.h"
#include "platform/runtime.h"
#include "session/scene_library.h"
#include "window/physics/level_physics.h"

namespace {

namespace keys = core::keys;

constexpr float kStep = 1.0f / 60;

struct Level {
  platform::Runtime rt;
  session::SceneLibrary scenes{DRIVE_SOURCE_DIR "/scenes"};
  window::LevelPhysics physics{rt};

  // Career level 1 by car, its cut scene over and the controls on.
  bool start() {
    scenes.install(rt);
    core::ProgressStore& store = core::store(rt);
    store.set_int(keys::kSelectedMode, 1);
    store.set_int(keys::kCareerSelectedLevel, 1);
    if (!rt.load_scene_now("game1")) return false;
    rt.run_frames(600);
    return true;
  }
};

// The floor: the same level's frames without the physics.
void BM_LevelFrame(benchmark::State& state) {
  Level level;
  if (!level.start()) return state.SkipWithError("game1 does not load");
  for (auto _ : state) level.rt.frame();
}
BENCHMARK(BM_LevelFrame);

// A physics step (sync with the scene, the car model, Box2D, write-back, zone entries) and the frame.
void BM_LevelFrameWithPhysics(benchmark::State& state) {
  Level level;
  if (!level.start()) return state.SkipWithError("game1 does not load");
  window::DriveInput input;
  input.throttle = 0.5f;
  input.steer = 0.3f;
  for (auto _ : state) {
    level.physics.step(kStep, input);
    level.rt.frame();
  }
  if (!level.physics.driven()) state.SkipWithError("no car was driven");
}
BENCHMARK(BM_LevelFrameWithPhysics);

}  // namespace

BENCHMARK_MAIN();
