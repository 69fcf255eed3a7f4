// The idle frame: what a frame costs while the game waits on the player, and what it takes of locks
// and of the heap (nothing); the long career script that spends eight hours of game time so.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gameplay/gp_gameplay.h"
#include "platform/widgets.h"
#include "script/script.h"
#include "session/game.h"

// Every lock taken and every allocation made in this program is counted.
namespace {
std::atomic<long long> locks{0}, allocations{0};
}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  locks.fetch_add(1, std::memory_order_relaxed);
  return real(mutex);
}

// glibc's own allocator under its other names: every operator new and container comes through here.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);

extern "C" void* malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}

namespace {

const std::string kCareerScript = DRIVE_SOURCE_DIR "/bench/scripts/long_career.play";

std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

session::Game::Options options() {
  session::Game::Options o;
  o.scenes = DRIVE_SOURCE_DIR "/scenes";
  return o;
}

// The long career script up to its long wait: level 1 with its objective panel up.
struct Waiting {
  session::Game game{options()};
  platform::Slider* gauge = nullptr;
  float full = 0;

  bool start() {
    std::string text = read(kCareerScript);
    text = text.substr(0, text.rfind("wait 30000"));
    std::ostringstream out;
    if (script::run_script(script::parse_script(text, "long_career.play"), game, out).exit_code() != 0)
      return false;
    game.runtime().run_frames(600);  // the cut scene ends, the panel comes up
    gp_gameplay* level = gp_gameplay::instance.get();
    gauge = level ? level->fuel.get() : nullptr;
    if (!gauge || gauge->value <= 5) return false;
    full = gauge->value;
    return true;
  }
};

constexpr int kBatch = 1000;

// Times batches of `frame` with the tank filled between them (an empty tank stops the fuel rule),
// and counts the locks and allocations of the frames.
template <class Frame>
void batches(benchmark::State& state, Waiting& w, Frame frame) {
  long long frames = 0, taken = 0, made = 0;
  for (auto _ : state) {
    const long long locks_before = locks.load(), allocations_before = allocations.load();
    for (int i = 0; i < kBatch; ++i) frame();
    taken += locks.load() - locks_before;
    made += allocations.load() - allocations_before;
    frames += kBatch;
    state.PauseTiming();
    w.gauge->set_value(w.full);
    state.ResumeTiming();
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["locks_per_frame"] = frames ? static_cast<double>(taken) / static_cast<double>(frames) : 0;
  state.counters["allocations_per_frame"] =
      frames ? static_cast<double>(made) / static_cast<double>(frames) : 0;
}

// The frame while the objective panel waits for the player: the level's fuel rule is the only update.
void BM_IdleFrame(benchmark::State& state) {
  Waiting w;
  if (!w.start()) return state.SkipWithError("level 1 does not wait on its objective panel");
  platform::Runtime& rt = w.game.runtime();
  batches(state, w, [&] { rt.frame(); });
}
BENCHMARK(BM_IdleFrame);

// The floor: the work the game asks of that frame, the level's update, called directly.
void BM_IdleFrameUpdateAlone(benchmark::State& state) {
  Waiting w;
  if (!w.start()) return state.SkipWithError("level 1 does not wait on its objective panel");
  gp_gameplay* level = gp_gameplay::instance.get();
  batches(state, w, [&] { level->update(); });
}
BENCHMARK(BM_IdleFrameUpdateAlone);

// `drive run bench/scripts/long_career.play`: parse, a fresh game, 30,010 s of game time. The
// counter is game time over wall time.
void BM_LongCareerScript(benchmark::State& state) {
  const script::Script career = script::parse_script(read(kCareerScript), "long_career.play");
  double game_seconds = 0, wall_seconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    session::Game game(options());
    std::ostringstream out;
    if (script::run_script(career, game, out).exit_code() != 0) return state.SkipWithError(out.str().c_str());
    wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    game_seconds += game.runtime().time().realtime();
  }
  state.counters["x_real_time"] = wall_seconds > 0 ? game_seconds / wall_seconds : 0;
}
BENCHMARK(BM_LongCareerScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
