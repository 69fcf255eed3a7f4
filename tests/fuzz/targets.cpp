#include "fuzz/targets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/game.h"
#include "app/scene_library.h"
#include "app/script.h"
#include "core/progress_store.h"
#include "soak/monkey.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRIVE_SOURCE_DIR;

// Discards what the game prints.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};
std::ostream& nowhere() {
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

app::Game::Options options(const fs::path& scenes) {
  app::Game::Options o;
  o.scenes = scenes;
  return o;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

std::string_view text_of(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

int scene_data(const uint8_t* data, size_t size) {
  auto compiled = app::SceneLibrary::compile(text_of(data, size), "fuzz.json");
  // One game for every input: a launch gives each a fresh runtime, and the shipped scenes and
  // templates are read once. It is never destroyed: the engine's tables of objects go first at exit.
  static app::Game& game = *new app::Game(options(kSource / "scenes"));
  game.launch();
  game.clear_log();
  platform::Runtime& rt = game.runtime();
  rt.register_scene("fuzz", 100,
                    [compiled](platform::Runtime& r) { return app::SceneLibrary::plan(compiled, r.log()); });
  if (rt.load_scene_now("fuzz")) rt.run_frames(3);
  return 0;
}

int script(const uint8_t* data, size_t size) {
  const app::Script parsed = app::parse_script(text_of(data, size), "fuzz.play");
  app::Game::Options o = options(kSource / "tests" / "scenes");
  // Far below the default, so that one input stays within a fraction of a second.
  o.max_frames = 20'000;
  app::Game game(o);
  app::run_script(parsed, game, nowhere());
  return 0;
}

int store(const uint8_t* data, size_t size) {
  // In memory where the system has it: the store syncs at every flush.
  static const fs::path dir =
      (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
      ("drive-fuzz-store-" + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const fs::path file = dir / "progress.db";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  platform::Log log;
  bool saved = false;
  std::string location;
  {
    auto store = core::ProgressStore::open_file(file, log);
    for (const auto& [key, value] : store->entries()) {
      (void)store->get_int(key);
      (void)store->get_float(key);
      (void)store->get_string(key);
    }
    store->set_int("fuzz int", static_cast<int32_t>(size));
    store->set_float("fuzz float", 0.5f);
    store->set_string("fuzz text", text_of(data, std::min<size_t>(size, 16)));
    saved = store->commit() && store->flush();
    location = store->location();
  }
  if (saved && location != "memory") {
    platform::Log again_log;
    auto again = core::ProgressStore::open_file(file, again_log);
    if (again->get_int("fuzz int") != static_cast<int32_t>(size) || again->get_float("fuzz float") != 0.5f ||
        again->get_string("fuzz text") != text_of(data, std::min<size_t>(size, 16)))
      fail("values committed to " + location + " did not read back");
  }
  fs::remove_all(dir, ec);
  return 0;
}

int services(const uint8_t* data, size_t size) {
  // A move of the monkey takes a few bytes; longer inputs only make slower runs.
  constexpr int kMoves = 32;
  app::Game game(options(kSource / "scenes"));
  soak::ByteChoices choices({data, size});
  soak::Monkey monkey(game, choices);
  for (int m = 0; m < kMoves && !choices.exhausted(); ++m) {
    if (!monkey.step()) fail(monkey.broken() + "\n" + monkey.script(0));
  }
  return 0;
}

std::span<const Target> targets() {
  static const Target all[] = {
      {"scene_data", scene_data}, {"script", script}, {"store", store}, {"services", services}};
  return all;
}

}  // namespace fuzz
