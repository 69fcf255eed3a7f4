// The desktop window's frame while career level 1 is played (the level's physics, the runtime's frame,
// drawing every widget and the level, presenting) against the headless frame of the same level, and
// against the 16.7 ms a frame has at 60 Hz. Run it under a virtual X server (xvfb-run) or SDL's
// offscreen driver (SDL_VIDEODRIVER=offscreen, the default without a DISPLAY).
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/store_keys.h"
#include "gameplay/gp_gameplay.h"
#include "platform/widgets.h"
#include "session/game.h"
#include "window/play.h"
#include "window/window.h"

namespace {

namespace keys = core::keys;
using Clock = std::chrono::steady_clock;

constexpr double kBudget = 1.0 / 60;
// One figure per repetition of each benchmark (each is one call, at a fixed number of iterations);
// the last line gives their medians.
std::vector<double> headless_frames, window_frames;
std::string renderer_name;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A game in career level 1 by car, once its cut scene is over and the car's controls are on.
struct Level {
  session::Game game{[] {
    session::Game::Options o;
    o.scenes = DRIVE_SOURCE_DIR "/scenes";
    return o;
  }()};
  platform::Slider* gauge = nullptr;
  float full = 0;

  bool start() {
    core::ProgressStore& store = game.store();
    store.set_int(keys::kSelectedMode, 1);
    store.set_int(keys::kCareerSelectedLevel, 1);
    store.set_string(keys::kLevelForVehicle, "car");
    if (!game.runtime().load_scene_now("game1")) return false;
    game.runtime().run_frames(600);
    gp_gameplay* level = gp_gameplay::instance.get();
    gauge = level ? level->fuel.get() : nullptr;
    if (!gauge || gauge->value <= 5) return false;
    full = gauge->value;
    return true;
  }
  // An empty tank would fail the level and leave a scene that does almost nothing.
  bool refill() {
    if (gauge->value <= 5) return false;
    gauge->set_value(full);
    return true;
  }
};

constexpr int kBatch = 100;

// Times `frame` in batches of kBatch with the tank filled between them, and gives the seconds of one
// frame (0 when none ran).
template <class Frame>
double time_frames(benchmark::State& state, Level& level, Frame frame) {
  double seconds = 0;
  long long frames = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    for (int i = 0; i < kBatch; ++i) frame();
    seconds += std::chrono::duration<double>(Clock::now() - begin).count();
    frames += kBatch;
    state.PauseTiming();
    if (!level.refill()) state.SkipWithError("the tank ran dry within a batch");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(frames);
  return frames ? seconds / static_cast<double>(frames) : 0;
}

void BM_HeadlessLevelFrame(benchmark::State& state) {
  Level level;
  if (!level.start()) return state.SkipWithError("level 1 is not running");
  headless_frames.push_back(time_frames(state, level, [&] { level.game.runtime().frame(); }));
}
// Fixed iterations: each repetition is one call, whose figure is kept.
BENCHMARK(BM_HeadlessLevelFrame)->Unit(benchmark::kMicrosecond)->Iterations(5000);

void BM_WindowLevelFrame(benchmark::State& state) {
  Level level;
  if (!level.start()) return state.SkipWithError("level 1 is not running");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return state.SkipWithError(SDL_GetError());
  SDL_Window* window = SDL_CreateWindow("drive bench", 0, 0, 1280, 720, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) return state.SkipWithError(SDL_GetError());
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  renderer_name = info.name ? info.name : "";
  {
    window::Play play(level.game, renderer, window, window::find_font(), DRIVE_SOURCE_DIR "/assets");
    const double window_frame = time_frames(state, level, [&] {
      SDL_Event e;
      while (SDL_PollEvent(&e)) play.handle(e);
      play.step();
      play.update_sound();
      play.draw();
      SDL_RenderPresent(renderer);
    });
    window_frames.push_back(window_frame);
    state.counters["budget"] = window_frame / kBudget;
    state.SetLabel(renderer_name);
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
}
BENCHMARK(BM_WindowLevelFrame)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double headless_frame = median(headless_frames), window_frame = median(window_frames);
  if (headless_frame > 0 && window_frame > 0) {
    std::printf(
        "window frame %.3f ms (renderer %s) = %.0fx the headless frame (%.1f ns), %.0f%% of the %.1f ms "
        "budget (medians of %zu and %zu runs)\n",
        window_frame * 1e3, renderer_name.c_str(), window_frame / headless_frame, headless_frame * 1e9,
        100 * window_frame / kBudget, kBudget * 1e3, window_frames.size(), headless_frames.size());
  }
}
