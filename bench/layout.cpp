// What widget rects cost a first load: checking a scene whose every object has a rect of all five
// members, and the shipped scenes, each against the same without rects; and placing every object of
// a scene on the screen.

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/layout.h"
#include "platform/runtime.h"
#include "session/scene_library.h"

namespace {

constexpr int kGroup = 20;  // objects under each group root

// Objects in groups of 20 under a root each, every one a label; with `rects`, each has a rect (the
// roots fill the screen, the others are rows of fixed size).
std::string generate(int count, bool rects) {
  nlohmann::json objects = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    nlohmann::json o = {{"name", "Object" + std::to_string(i)}};
    const bool root = i % kGroup == 0;
    if (!root) o["parent"] = "Object" + std::to_string(i - i % kGroup);
    if (rects) {
      o["rect"] = root ? nlohmann::json{{"anchor_min", {0, 0}}, {"anchor_max", {1, 1}}}
                       : nlohmann::json{{"anchor_min", {0, 0}},
                                        {"anchor_max", {0, 0}},
                                        {"pivot", {0, 0}},
                                        {"position", {40, 50 * (i % kGroup)}},
                                        {"size", {400, 40}}};
    }
    o["components"] = {{{"class", "Text"}, {"fields", {{"text", "label " + std::to_string(i)}}}}};
    objects.push_back(o);
  }
  return nlohmann::json{{"objects", objects}}.dump();
}

const std::string& scene_text(int count, bool rects) {
  static std::map<std::pair<int, bool>, std::string> texts;
  auto it = texts.find({count, rects});
  if (it == texts.end()) it = texts.emplace(std::pair{count, rects}, generate(count, rects)).first;
  return it->second;
}

void compile(benchmark::State& state, bool rects) {
  const std::string& text = scene_text(static_cast<int>(state.range(0)), rects);
  for (auto _ : state) {
    auto scene = session::SceneLibrary::compile(text, "bench.json");
    if (!session::SceneLibrary::faults(*scene).empty()) state.SkipWithError("the scene has faults");
    benchmark::DoNotOptimize(scene);
  }
}

// The floor: the same objects without rects.
void BM_CompileWithoutRects(benchmark::State& state) {
  compile(state, false);
}
void BM_CompileWithRects(benchmark::State& state) {
  compile(state, true);
}
BENCHMARK(BM_CompileWithoutRects)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileWithRects)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The shipped scenes as they are, against the same files without their rects (both written again by
// nlohmann, so that only the rects differ).
const std::vector<std::string>& shipped(bool rects) {
  static std::map<bool, std::vector<std::string>> texts;
  auto& out = texts[rects];
  if (out.empty()) {
    for (const char* name : {"startup", "mm", "game1", "templates/AdsController"}) {
      std::ifstream in(std::string(DRIVE_SOURCE_DIR) + "/scenes/" + name + ".json");
      nlohmann::json doc = nlohmann::json::parse(in);
      if (!rects) {
        for (auto& o : doc["objects"]) o.erase("rect");
      }
      out.push_back(doc.dump());
    }
  }
  return out;
}

void compile_shipped(benchmark::State& state, bool rects) {
  const std::vector<std::string>& texts = shipped(rects);
  for (auto _ : state) {
    for (const std::string& text : texts) {
      auto scene = session::SceneLibrary::compile(text, "bench.json");
      if (!session::SceneLibrary::faults(*scene).empty()) state.SkipWithError("a scene has faults");
      benchmark::DoNotOptimize(scene);
    }
  }
}
void BM_CompileShippedScenesWithoutRects(benchmark::State& state) {
  compile_shipped(state, false);
}
void BM_CompileShippedScenes(benchmark::State& state) {
  compile_shipped(state, true);
}
BENCHMARK(BM_CompileShippedScenesWithoutRects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileShippedScenes)->Unit(benchmark::kMicrosecond);

// Every object's rectangle on the screen, each through its parent, per object.
void BM_ScreenRectOfEveryObject(benchmark::State& state) {
  platform::Runtime rt;
  auto scene =
      session::SceneLibrary::compile(scene_text(static_cast<int>(state.range(0)), true), "bench.json");
  rt.register_scene("bench", -1,
                    [scene](platform::Runtime& r) { return session::SceneLibrary::plan(scene, r.log()); });
  if (!rt.load_scene_now("bench")) state.SkipWithError("the scene did not load");
  const std::vector<platform::ObjectRef> objects = rt.objects();
  const platform::Rect screen{0, 0, platform::kReferenceWidth, platform::kReferenceHeight};
  for (auto _ : state) {
    for (const platform::ObjectRef& o : objects)
      benchmark::DoNotOptimize(platform::screen_rect(*o.get(), screen));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}
BENCHMARK(BM_ScreenRectOfEveryObject)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
