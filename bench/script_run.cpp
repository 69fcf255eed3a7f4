// `drive run` of a 10,000-line script on the test scene, against the same steps written in C++.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/probe.h"
#include "app/runner.h"
#include "platform/widgets.h"
#include "script/script.h"
#include "session/game.h"

namespace {

constexpr int kLines = 10000;
const std::filesystem::path kScenes = std::filesystem::path(DRIVE_SOURCE_DIR) / "tests" / "scenes";

// Ten lines a round: fields, calls, a button, the store, a slider, a text, and a frame.
std::string generate() {
  std::string s = "launch\n";
  int lines = 1;
  for (int i = 0; lines < kLines; ++i) {
    const std::string n = std::to_string(i), key = "key" + std::to_string(i % 50);
    s += "set #Lab/Probe.count " + n + "\n";
    s += "expect field #Lab/Probe.count == " + n + "\n";
    s += "call #Lab/Probe.add 1\n";
    s += "press #PlayButton\n";
    s += "expect field Probe.count == " + std::to_string(i + 6) + "\n";
    s += "store int " + key + " " + n + "\n";
    s += "expect store int " + key + " == " + n + "\n";
    s += "slide #Volume 0." + std::to_string(i % 10) + "\n";
    s += "expect text #Title == \"Probe lab\"\n";
    s += "frames 1\n";
    lines += 10;
  }
  return s;
}

const std::string& script_text() {
  static const std::string text = generate();
  return text;
}

session::Game::Options options() {
  session::Game::Options o;
  o.scenes = kScenes;
  return o;
}

void BM_ParseScript(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(script::parse_script(script_text(), "bench.play"));
}
BENCHMARK(BM_ParseScript)->Unit(benchmark::kMillisecond);

// What `drive run` does with the file: parse it, make the game, run it.
void BM_RunScript(benchmark::State& state) {
  for (auto _ : state) {
    session::Game game(options());
    std::ostringstream out;
    const script::RunResult result =
        script::run_script(script::parse_script(script_text(), "bench.play"), game, out);
    if (result.exit_code() != 0) state.SkipWithError(out.str().c_str());
  }
}
BENCHMARK(BM_RunScript)->Unit(benchmark::kMillisecond);

// The same steps in C++, looking each object up by name as the script does.
void BM_SameStepsInCode(benchmark::State& state) {
  for (auto _ : state) {
    session::Game game(options());
    game.launch();
    platform::Runtime& rt = game.runtime();
    int failures = 0;
    for (int i = 0, lines = 1; lines < kLines; ++i, lines += 10) {
      const std::string key = "key" + std::to_string(i % 50);
      rt.find("Lab")->get_component<Probe>()->count = i;
      failures += rt.find("Lab")->get_component<Probe>()->count != i;
      rt.find("Lab")->get_component<Probe>()->add(1);
      rt.find("PlayButton")->get_component<platform::Button>()->click();
      failures += rt.find_component<Probe>()->count != i + 6;
      game.store().set_int(key, i);
      failures += game.store().get_int(key) != i;
      rt.find("Volume")->get_component<platform::Slider>()->set_value(static_cast<float>(i % 10) / 10);
      failures += rt.find("Title")->get_component<platform::Text>()->text != "Probe lab";
      rt.frame();
    }
    benchmark::DoNotOptimize(failures);
  }
}
BENCHMARK(BM_SameStepsInCode)->Unit(benchmark::kMillisecond);

// `drive run` of 50 trivial scripts, each in a fresh game, with the game's scene files (range 1) or
// with a directory of none (range 0): what the scene files cost a run. As drive does, the games share
// the checked scene files.
void BM_RunTrivialScripts(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_script_run";
  std::filesystem::create_directories(dir / "no_scenes");
  std::vector<std::string> files;
  for (int i = 0; i < 50; ++i) {
    const std::filesystem::path file = dir / ("trivial" + std::to_string(i) + ".play");
    std::ofstream(file) << "frames 1\n";
    files.push_back(file.string());
  }
  const std::filesystem::path scenes =
      state.range(0) ? std::filesystem::path(DRIVE_SOURCE_DIR) / "scenes" : dir / "no_scenes";
  for (auto _ : state) {
    std::ostringstream out;
    session::Game::Options o;
    o.scenes = scenes;
    o.scene_cache = std::make_shared<session::SceneCache>();
    const int code = app::run_files(
        files, [&] { return std::make_unique<session::Game>(o); }, out);
    if (code != 0) state.SkipWithError(out.str().c_str());
  }
}
BENCHMARK(BM_RunTrivialScripts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
