// The window's sound: a frame of the menu scene with and without the mixer's update, and the mix of
// one device buffer of the menu's voices against the bare sum of the same clips into a buffer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/game_store.h"
#include "core/progress_store.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "session/scene_library.h"
#include "window/sound/mixer.h"

namespace {

constexpr int kBufferFrames = 1024;  // what the device asks for at a time

// The menu as a player finds it: its music playing and the click of a button sounding on top.
struct Menu {
  Menu() {
    scenes.install(rt);
    core::install_store(rt, *store);
    rt.load_scene_now("mm");
    rt.frame();
    if (platform::Object* ui = rt.find("UiSound").get()) {
      ui->get_component<platform::AudioSource>()->play_one_shot({"click"});
    }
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

// The floor: the music and the click, each at its gain, added into a cleared buffer and clamped.
void BM_BareSumOfTheClips(benchmark::State& state) {
  Menu menu;
  const std::vector<float>& music = menu.mixer.clip("menu_music_1");
  const std::vector<float>& click = menu.mixer.clip("click");
  std::vector<float> out(2 * kBufferFrames);
  size_t at = 0;
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (const auto* clip : {&music, &click}) {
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
      menu.mixer.update();
      state.ResumeTiming();
    }
    menu.mixer.mix(out.data(), kBufferFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = static_cast<double>(menu.mixer.voices());
}
BENCHMARK(BM_MixOneDeviceBuffer);

}  // namespace

BENCHMARK_MAIN();
