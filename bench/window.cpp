// The desktop window's frame in the busiest career level (the one with the most pictures), driven in
// tight handbrake circles so that its skid marks and dust are drawn too: the level's physics, the
// runtime's frame, drawing the level from its pictures, its effects and every widget, presenting.
// Measured against the headless frame of the same level in the same run and against the 16.7 ms a
// frame has at 60 Hz, with SDL's software renderer and with its OpenGL one. Run it under a virtual X
// server (xvfb-run) or SDL's offscreen driver (SDL_VIDEODRIVER=offscreen, the default without a
// DISPLAY); the OpenGL renderer needs a display with GL (Mesa's llvmpipe under Xvfb).
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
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
// the last lines give their medians.
std::vector<double> headless_frames;
std::map<std::string, std::vector<double>> window_frames;  // by renderer

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
int busiest = 0;
int pictures = 0;

session::Game::Options options() {
  session::Game::Options o;
  o.scenes = DRIVE_SOURCE_DIR "/scenes";
  return o;
}

// The career level whose objects carry the most pictures, counted over the level's whole tree.
int busiest_level() {
  session::Game game(options());
  game.store().set_int(keys::kSelectedMode, 1);
  game.store().set_int(keys::kCareerSelectedLevel, 1);
  if (!game.runtime().load_scene_now("game1")) return 0;
  const gp_gameplay* g = gp_gameplay::instance.get();
  if (!g) return 0;
  std::function<int(const platform::Object&)> count = [&](const platform::Object& o) {
    int n = o.get_component<platform::Renderer>() ? 1 : 0;
    for (size_t i = 0; i < o.child_count(); ++i) {
      if (const platform::Object* c = o.child(i).get()) n += count(*c);
    }
    return n;
  };
  int best = 0;
  for (size_t i = 0; i < g->levels.size(); ++i) {
    const platform::Object* root = g->levels[i].get();
    const int n = root ? count(*root) : 0;
    if (n > pictures) pictures = n, best = static_cast<int>(i) + 1;
  }
  return best;
}

// A game in the busiest level, once its cut scene is over and its controls are on.
struct Level {
  session::Game game{options()};
  platform::Slider* gauge = nullptr;
  float full = 0;

  bool start() {
    if (busiest == 0) busiest = busiest_level();
    core::ProgressStore& store = game.store();
    store.set_int(keys::kSelectedMode, 1);
    store.set_int(keys::kCareerSelectedLevel, busiest);
    store.set_string(keys::kLevelForVehicle, "car");
    if (busiest == 0 || !game.runtime().load_scene_now("game1")) return false;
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
  if (!level.start()) return state.SkipWithError("the busiest level is not running");
  headless_frames.push_back(time_frames(state, level, [&] { level.game.runtime().frame(); }));
  state.SetLabel("career level " + std::to_string(busiest));
}
// Fixed iterations: each repetition is one call, whose figure is kept.
BENCHMARK(BM_HeadlessLevelFrame)->Unit(benchmark::kMicrosecond)->Iterations(5000);

int renderer_index(const std::string& name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && name == info.name) return i;
  }
  return -1;
}

void key(window::Play& play, SDL_Keycode sym, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  play.handle(e);
}

void BM_WindowLevelFrame(benchmark::State& state, const std::string& renderer_name) {
  Level level;
  if (!level.start()) return state.SkipWithError("the busiest level is not running");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return state.SkipWithError(SDL_GetError());
  const int index = renderer_index(renderer_name);
  const Uint32 flags = renderer_name == "opengl" ? SDL_WINDOW_OPENGL : 0;
  SDL_Window* window = index < 0 ? nullptr : SDL_CreateWindow("drive bench", 0, 0, 1280, 720, flags);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, index, 0) : nullptr;
  if (!renderer) {
    state.SkipWithError(("no " + renderer_name + " renderer: " + SDL_GetError()).c_str());
  } else {
    window::Play play(level.game, renderer, window, window::find_font(), DRIVE_SOURCE_DIR "/assets");
    auto frame = [&] {
      SDL_Event e;
      while (SDL_PollEvent(&e)) play.handle(e);
      play.step();
      play.update_sound();
      play.draw();
      SDL_RenderPresent(renderer);
    };
    // Round in handbrake circles: the tyres slide, leaving marks and dust. Two seconds of it first,
    // so that the marks are there from the first timed frame.
    for (SDL_Keycode k : {SDLK_UP, SDLK_RIGHT, SDLK_SPACE}) key(play, k, true);
    for (int i = 0; i < 120; ++i) frame();
    level.refill();
    const double seconds = time_frames(state, level, frame);
    window_frames[renderer_name].push_back(seconds);
    state.counters["budget"] = seconds / kBudget;
    state.SetLabel(renderer_name + ", career level " + std::to_string(busiest));
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
}
BENCHMARK_CAPTURE(BM_WindowLevelFrame, software, std::string("software"))
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_WindowLevelFrame, opengl, std::string("opengl"))
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double headless_frame = median(headless_frames);
  for (const auto& [renderer, runs] : window_frames) {
    const double seconds = median(runs);
    if (headless_frame <= 0 || seconds <= 0) continue;
    std::printf(
        "career level %d (%d pictures), %s renderer: window frame %.3f ms = %.0fx the headless frame (%.1f "
        "ns), %.0f%% of the %.1f ms budget (medians of %zu and %zu runs)\n",
        busiest, pictures, renderer.c_str(), seconds * 1e3, seconds / headless_frame, headless_frame * 1e9,
        100 * seconds / kBudget, kBudget * 1e3, runs.size(), headless_frames.size());
  }
}
