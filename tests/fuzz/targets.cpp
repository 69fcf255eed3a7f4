#include "fuzz/targets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "core/game_store.h"
#include "core/progress_store.h"
#include "fuzz/support.h"
#include "script/script.h"
#include "session/game.h"
#include "session/scene_library.h"
#include "soak/monkey.h"

namespace fuzz {

namespace {

// Discards what the game prints.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

namespace fs = std::filesystem;

const fs::path kSource = DRIVE_SOURCE_DIR;

session::Game::Options options(const fs::path& scenes) {
  session::Game::Options o;
  o.scenes = scenes;
  return o;
}

}  // namespace

std::ostream& nowhere() {
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

int scene_data(const uint8_t* data, size_t size) {
  const std::string_view text = text_of(data, size);
  const auto compiled = session::SceneLibrary::compile(text, "fuzz.json");
  // A text that simdjson takes, nlohmann must take too and read the same; one that it does not take
  // was read by nlohmann already.
  if (session::SceneLibrary::read_fast(*compiled)) {
    const auto reference =
        session::SceneLibrary::compile(text, "fuzz.json", false, session::SceneLibrary::Reader::nlohmann);
    const auto& faults = session::SceneLibrary::faults(*reference);
    if (!faults.empty()) fail("simdjson takes a scene in which nlohmann finds faults: " + faults.front());
    if (!session::SceneLibrary::same(*compiled, *reference))
      fail("simdjson and nlohmann read the scene differently");
  }

  // Built into a runtime of its own with the shipped templates, as a launch makes it but without
  // the start-up scene; the shipped files are read once.
  static session::SceneLibrary& library = *new session::SceneLibrary(kSource / "scenes");
  auto store = core::ProgressStore::in_memory();
  platform::Runtime rt;
  core::install_store(rt, *store);
  library.install(rt);
  rt.register_scene("fuzz", 100, [compiled](platform::Runtime& r) {
    return session::SceneLibrary::plan(compiled, r.log());
  });
  if (rt.load_scene_now("fuzz")) rt.run_frames(3);
  return 0;
}

int script(const uint8_t* data, size_t size) {
  // Named as a script of the language's own folder, so that the `scenes ../../scenes` its seeds
  // begin with names the test scenes.
  static const std::string file = (kSource / "tests" / "scripts" / "lang" / "fuzz.play").string();
  const script::Script parsed = script::parse_script(text_of(data, size), file);
  // A script with errors runs no line: there is no game to make.
  if (!parsed.errors.empty()) return 0;
  // The test scenes are read once and shared by the game of every input, as by the scripts of
  // one `drive run`.
  static const auto cache = std::make_shared<session::SceneCache>();
  session::Game::Options o = options(kSource / "tests" / "scenes");
  o.scene_cache = cache;
  // Far below the default, so that one input stays within a fraction of a second.
  o.max_frames = 20'000;
  session::Game game(o);
  script::run_script(parsed, game, nowhere());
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
  // A move takes a byte or two; longer inputs only make slower runs. Longer sessions are the soak's.
  constexpr int kMoves = 16;
  // What the game asks of the ad controller, beside what its scenes' buttons and panels ask.
  static const char* const kControllerCalls[] = {
      "call AdsController.ShowInterstitial",
      "call AdsController.ShowInterstitialWithLoading",
      "call AdsController.CompleteAds",
      "call AdsController.ShowBanner",
      "call AdsController.HideBanner",
      "call AdsController.ChangeBannerPosition 3",
      "call AdsController.ShowBannerNative",
      "call AdsController.HideBannerNative",
      "call AdsController.ShowCPNative",
      "call AdsController.ShowRewaredVideo",
      "call AdsController.ShowWatchVideoAD Primary",
      "call AdsController.ShowWatchVideoAD Secondary",
      "call AdsController.LoadInerstitialAd",
      "call AdsController.ShowInerstitialAd",
      "call AdsController.LoadRewardedAd",
      "call AdsController.ShowRewardedAd",
  };
  // Two small scenes of the game's ad and consent components (tests/fuzz/services), read once; a
  // fresh game for every input, so that nothing carries over from one to the next.
  static const auto cache = std::make_shared<session::SceneCache>();
  session::Game::Options o = options(kSource / "tests" / "fuzz" / "services");
  o.scene_cache = cache;
  session::Game game(o);
  soak::ByteChoices choices({data, size});
  soak::Monkey monkey(game, choices);
  for (int m = 0; m < kMoves && !choices.exhausted(); ++m) {
    const bool call = monkey.moves() > 0 && choices.below(4) == 0;
    const bool held =
        call ? monkey.play(kControllerCalls[choices.below(std::size(kControllerCalls))]) : monkey.step();
    if (!held) fail(monkey.broken() + "\n" + monkey.script(0));
  }
  return 0;
}

std::span<const Target> targets() {
  // The events file is the window's, which a build without the window lacks.
#ifdef DRIVE_FUZZ_WINDOW
  int (*const events_file)(const uint8_t*, size_t) = events;
#else
  int (*const events_file)(const uint8_t*, size_t) = nullptr;
#endif
  static const Target all[] = {{"scene_data", scene_data}, {"script", script},   {"store", store},
                               {"services", services},     {"console", console}, {"events", events_file},
                               {"report", report},         {"junit", junit}};
  return all;
}

}  // namespace fuzz
