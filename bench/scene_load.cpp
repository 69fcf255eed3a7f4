// Loading a scene of 2,000 or 20,000 objects with 2.5 components each from JSON, against building the
// same objects by code and against parsing the JSON alone.

#include <benchmark/benchmark.h>

#include <simdjson.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/probe.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "session/scene_library.h"

namespace {

constexpr int kGroup = 20;  // objects under each group root

std::string name_of(int i) {
  return "Object" + std::to_string(i);
}

// Even objects: a label and a button bound to the hub's probe; odd ones: a label, an image and a
// collider. With the hub's probe, 2,000 objects have 5,001 components.
std::string generate(int count) {
  nlohmann::json objects = nlohmann::json::array();
  objects.push_back({{"name", "Hub"}, {"components", {{{"class", "Probe"}}}}});
  for (int i = 1; i < count; ++i) {
    nlohmann::json o = {{"name", name_of(i)}, {"position", {i, 0, 1}}};
    if (i % kGroup != 1) o["parent"] = name_of(i - i % kGroup + 1);
    nlohmann::json components = {
        {{"class", "Text"}, {"fields", {{"text", "label " + std::to_string(i)}, {"color", "yellow"}}}}};
    if (i % 2 == 0) {
      components.push_back({{"class", "Button"},
                            {"fields", {{"on_click", {{{"target", "Hub"}, {"op", "add"}, {"args", {i}}}}}}}});
    } else {
      components.push_back(
          {{"class", "Image"}, {"fields", {{"sprite", "icon"}, {"color", {0.5, 0.5, 0.5, 1}}}}});
      components.push_back({{"class", "Collider"}, {"fields", {{"is_trigger", true}}}});
    }
    o["components"] = components;
    objects.push_back(o);
  }
  return nlohmann::json{{"build_index", 0}, {"objects", objects}}.dump();
}

const std::string& scene_text(int count) {
  static std::map<int, std::string> texts;
  auto it = texts.find(count);
  if (it == texts.end()) it = texts.emplace(count, generate(count)).first;
  return it->second;
}

void build_by_code(platform::Runtime& rt, int count) {
  platform::ObjectRef hub = rt.create_object("Hub");
  Probe* probe = hub->add_component<Probe>();
  platform::ObjectRef root;
  for (int i = 1; i < count; ++i) {
    platform::ObjectRef o = rt.create_object(name_of(i));
    o->set_local_position({static_cast<float>(i), 0, 1});
    if (i % kGroup == 1) {
      root = o;
    } else {
      o->set_parent(root.get(), false);
    }
    auto* text = o->add_component<platform::Text>();
    text->text = "label " + std::to_string(i);
    text->color = platform::Color::yellow();
    if (i % 2 == 0) {
      auto* button = o->add_component<platform::Button>();
      button->on_click.bindings.push_back({probe->ref(), "add", {platform::Value(i)}});
    } else {
      auto* image = o->add_component<platform::Image>();
      image->sprite.name = "icon";
      image->color = platform::Color::grey();
      o->add_component<platform::Collider>()->is_trigger = true;
    }
  }
}

void BM_ParseJsonOnly(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(scene_text(count)));
}
BENCHMARK(BM_ParseJsonOnly)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// simdjson's parse of the same text by itself, into a parser kept from one parse to the next as the
// scene library keeps its own: what reading the file costs before anything is checked or built.
void BM_ParseSimdjsonOnly(benchmark::State& state) {
  const std::string& text = scene_text(static_cast<int>(state.range(0)));
  std::vector<char> padded(text.size() + simdjson::SIMDJSON_PADDING);
  std::copy(text.begin(), text.end(), padded.begin());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    if (parser.parse(padded.data(), text.size(), false).error() != simdjson::SUCCESS)
      state.SkipWithError("simdjson did not take the text");
  }
}
BENCHMARK(BM_ParseSimdjsonOnly)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BuildByCode(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto rt = std::make_unique<platform::Runtime>();
    rt->register_scene("s", 0,
                       platform::code_scene([count](platform::Runtime& r) { build_by_code(r, count); }));
    state.ResumeTiming();
    rt->load_scene_now("s");
    state.PauseTiming();
    rt.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildByCode)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Parse and check, the part a load skips while the file is unchanged.
void BM_CompileFromJson(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(session::SceneLibrary::compile(scene_text(count), "bench.json"));
}
BENCHMARK(BM_CompileFromJson)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Building the objects from a checked scene: every load after the first.
void BM_BuildFromCheckedScene(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto compiled = session::SceneLibrary::compile(scene_text(count), "bench.json");
  for (auto _ : state) {
    state.PauseTiming();
    auto rt = std::make_unique<platform::Runtime>();
    rt->register_scene(
        "s", 0, [compiled](platform::Runtime& r) { return session::SceneLibrary::plan(compiled, r.log()); });
    state.ResumeTiming();
    if (!rt->load_scene_now("s")) state.SkipWithError("the scene did not load");
    state.PauseTiming();
    rt.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildFromCheckedScene)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The whole first load: parse, check and build. The checked scene is kept, as the scene library
// keeps it for the loads that follow, so it is released outside the timed part.
void BM_LoadFromJson(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::shared_ptr<const session::CompiledScene> kept;
  for (auto _ : state) {
    state.PauseTiming();
    kept.reset();
    auto rt = std::make_unique<platform::Runtime>();
    rt->register_scene("s", 0, [count, &kept](platform::Runtime& r) {
      kept = session::SceneLibrary::compile(scene_text(count), "bench.json");
      return session::SceneLibrary::plan(kept, r.log());
    });
    state.ResumeTiming();
    if (!rt->load_scene_now("s")) state.SkipWithError("the scene did not load");
    state.PauseTiming();
    rt.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadFromJson)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The first load of a file that shipped with the program: its compiled form read back, then the build.
void BM_LoadFromShippedForm(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string form =
      session::SceneLibrary::serialize(*session::SceneLibrary::compile(scene_text(count), "bench.json"));
  std::shared_ptr<const session::CompiledScene> kept;
  for (auto _ : state) {
    state.PauseTiming();
    kept.reset();
    auto rt = std::make_unique<platform::Runtime>();
    rt->register_scene("s", 0, [&form, &kept](platform::Runtime& r) {
      kept = session::SceneLibrary::deserialize(form, "bench.json", false);
      return kept ? session::SceneLibrary::plan(kept, r.log()) : nullptr;
    });
    state.ResumeTiming();
    if (!rt->load_scene_now("s")) state.SkipWithError("the scene did not load");
    state.PauseTiming();
    rt.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadFromShippedForm)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Load and unload of a hierarchy nested N deep (a chain, each object the parent of the next), against
// N objects side by side: a load and a teardown that follow the number of objects, not its square.
std::string objects_text(int n, bool chained) {
  nlohmann::json objects = nlohmann::json::array();
  for (int i = 0; i < n; ++i) {
    nlohmann::json o = {{"name", name_of(i)}};
    if (chained && i > 0) o["parent"] = name_of(i - 1);
    objects.push_back(o);
  }
  return nlohmann::json{{"objects", objects}}.dump();
}

void load_and_unload(benchmark::State& state, bool chained) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = objects_text(n, chained);
  for (auto _ : state) {
    platform::Runtime rt;
    rt.register_scene("s", -1, [&text](platform::Runtime& r) {
      return session::SceneLibrary::plan(session::SceneLibrary::compile(text, "bench.json"), r.log());
    });
    rt.register_scene("empty", -1, [](platform::Runtime& r) {
      return session::SceneLibrary::plan(session::SceneLibrary::compile(R"({"objects": []})", "empty.json"),
                                         r.log());
    });
    if (!rt.load_scene_now("s") || !rt.load_scene_now("empty")) state.SkipWithError("the scene did not load");
  }
}
void BM_LoadDeepChain(benchmark::State& state) {
  load_and_unload(state, true);
}
void BM_LoadFlatObjects(benchmark::State& state) {
  load_and_unload(state, false);
}
BENCHMARK(BM_LoadDeepChain)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFlatObjects)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
