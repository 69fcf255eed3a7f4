// The window's sound: a frame of the menu scene with and without the mixer's update; the mix of one
// device buffer of the menu's music, a click and a car's engine against the bare sum of the same
// sounds, made beforehand, into a buffer; and the making of a music loop against copying it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/game_store.h"
#include "core/progress_store.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "session/scene_library.h"
#include "window/sound/engine.h"
#include "window/sound/mixer.h"

namespace {

constexpr int kBufferFrames = 1024;  // what the device asks for at a time

// A car at speed, the throttle half open.
constexpr window::Vehicle kCar{window::Engine::car, 20, 0.5f, 0};

// The menu as a player finds it: its music playing and the click of a button sounding on top; and,
// as if a level were on, a car's engine.
struct Menu {
  Menu() {
    scenes.install(rt);
    core::install_store(rt, *store);
    rt.load_scene_now("mm");
    rt.frame();
    if (platform::Object* ui = rt.find("UiSound").get()) {
      ui->get_component<platform::AudioSource>()->play_one_shot({"click"});
    }
    mixer.set_vehicle(kCar);
    mixer.update();
  }
  std::unique_ptr<core::ProgressStore> store = core::ProgressStore::in_memory();
  session::SceneLibrary scenes{DRIVE_SOURCE_DIR "/scenes"};
  platform::Runtime rt;
  window::Mixer mixer{rt};
};

void BM_MenuFrame(benchmark::State& state) {
  Menu menu;
  for (auto _ : state) menu.rt.frame();
}
BENCHMARK(BM_MenuFrame);

void BM_MenuFrameAndMixerUpdate(benchmark::State& state) {
  Menu menu;
  for (auto _ : state) {
    menu.rt.frame();
    menu.mixer.update();
  }
}
BENCHMARK(BM_MenuFrameAndMixerUpdate);

// The engine alone, as the mixer makes it, a second of it: the floor's stand-in for the engine.
std::vector<float> engine_alone() {
  platform::Runtime rt;
  window::Mixer mixer(rt);
  mixer.set_vehicle(kCar);
  mixer.update();
  std::vector<float> stereo(2 * 48000);
  mixer.mix(stereo.data(), 48000);
  std::vector<float> mono(48000);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i];
  return mono;
}

// The floor: the music, the click and the engine made beforehand, each at a gain, added into a
// cleared buffer and clamped.
void BM_BareSumOfTheClips(benchmark::State& state) {
  Menu menu;
  const std::vector<float>& music = menu.mixer.clip("menu_music_1");
  const std::vector<float>& click = menu.mixer.clip("click");
  const std::vector<float> engine = engine_alone();
  std::vector<float> out(2 * kBufferFrames);
  size_t at = 0;
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (const auto* clip : {&music, &click, &engine}) {
      for (size_t i = 0; i < kBufferFrames; ++i) {
        const float s = (*clip)[(at + i) % clip->size()] * 0.5f;
        out[2 * i] += s;
        out[2 * i + 1] += s;
      }
    }
    for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
    at += kBufferFrames;
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BareSumOfTheClips);

void BM_MixOneDeviceBuffer(benchmark::State& state) {
  Menu menu;
  std::vector<float> out(2 * kBufferFrames);
  platform::Object* ui_object = menu.rt.find("UiSound").get();
  auto* ui = ui_object ? ui_object->get_component<platform::AudioSource>() : nullptr;
  if (!ui) return state.SkipWithError("the menu has no UiSound");
  const size_t buffers_per_click = menu.mixer.clip("click").size() / kBufferFrames;
  size_t buffers = 0;
  for (auto _ : state) {
    // A click again before the last one ends, so that both voices sound all along.
    if (++buffers % buffers_per_click == 0) {
      state.PauseTiming();
      ui->play_one_shot({"click"});
      menu.mixer.set_vehicle(kCar);
      menu.mixer.update();
      state.ResumeTiming();
    }
    menu.mixer.mix(out.data(), kBufferFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = static_cast<double>(menu.mixer.voices());
}
BENCHMARK(BM_MixOneDeviceBuffer);

// Making the menu's music, once per run when the menu first plays it (on the main thread)...
void BM_MakeTheMenuMusic(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(window::generate_clip("menu_music_1", 48000).data());
}
BENCHMARK(BM_MakeTheMenuMusic)->Unit(benchmark::kMillisecond);

// ... against the floor of copying the same samples.
void BM_CopyTheMenuMusic(benchmark::State& state) {
  const std::vector<float> music = window::generate_clip("menu_music_1", 48000);
  for (auto _ : state) {
    std::vector<float> copy(music);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyTheMenuMusic)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
