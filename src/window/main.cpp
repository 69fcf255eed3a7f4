// drive-window: plays the game in a desktop window (`drive window` starts it).

#include <CLI/CLI.hpp>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <limits>

#include "core/progress_store.h"
#include "session/interrupt.h"
#include "session/scene_library.h"
#include "window/window.h"

namespace fs = std::filesystem;

// Binds the options to local variables, parses them, checks the size and the scene directory,
// settles where progress is stored, and only then hands the filled options to the window's run
// loop. Bad arguments, a bad size or an empty scene directory return 2 before any window is asked
// for.
int main(int argc, char** argv) {
  CLI::App cli{
      "drive-window: the game in a desktop window. Click the buttons, drag sliders and scroll levers, "
      "click an input field, type and press Enter; Escape is the screen's back (or pause, or quit) "
      "button; the arrow keys or WASD drive, space is the handbrake, E and Q raise and lower the "
      "airplane's nose."};
  window::Options options;
  std::string scenes = session::default_scene_directory(DRIVE_DEFAULT_SCENES).string();
  // Empty means not given: the size then keeps the defaults of the options, and the store gets the
  // default path below.
  std::string store, size;
  uint64_t seed = 0;
  bool trace = false;
  cli.add_option("--scenes", scenes, "the directory of scene files")->capture_default_str();
  cli.add_option("--store", store,
                 "the progress database (default: $XDG_DATA_HOME/drive/progress.db, as drive play uses)");
  cli.add_option("--seed", seed, "the seed of the device's random numbers (0 to 2^63 - 1)")
      ->check(CLI::Range(uint64_t{0}, static_cast<uint64_t>(std::numeric_limits<long long>::max())))
      ->capture_default_str();
  cli.add_option("--size", size, "the window's size in pixels, WIDTHxHEIGHT (default 1280x720)");
  cli.add_option("--events", options.events,
                 "play an events file (wait, sleep, click, click-widget, drag, key, type, screenshot, "
                 "expect, call, quit) "
                 "instead of a person, then close");
  cli.add_option("--font", options.font, "a TrueType font instead of DejaVu Sans");
  // Must be set before the option is added, because capture_default_str copies the current value
  // into the help text.
  std::string assets = session::default_data_directory("assets", DRIVE_DEFAULT_ASSETS).string();
  cli.add_option("--assets", assets, "the directory of the game's pictures")->capture_default_str();
  cli.add_flag("--touch", options.touch,
               "show the level's touch steering from the start, as on a phone (else from the first touch)");
  cli.add_flag("--trace", trace, "print every observable change with its frame number and time");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = cli.exit(e);
    // Asking for help also arrives as a ParseError, with code 0; the library's various error codes
    // all become 2.
    return code == 0 ? 0 : 2;
  }
  if (!size.empty()) {
    const size_t x = size.find('x');
    const char* end = size.data() + size.size();
    int w = 0, h = 0;
    // Each number must use up its whole part: 1280x720 splits at index 4 and reads 1280 and 720,
    // while 1280x720x stops short of the end and fails. A missing width or an overflowing number
    // can pass here, but leaves its variable at 0, which the range check below rejects.
    const bool read = x != std::string::npos &&
                      std::from_chars(size.data(), size.data() + x, w).ptr == size.data() + x &&
                      std::from_chars(size.data() + x + 1, end, h).ptr == end;
    if (!read || w < 160 || h < 90 || w > 16384 || h > 16384) {
      std::cerr << "drive-window: --size " << size << " is not WIDTHxHEIGHT from 160x90 to 16384x16384\n";
      return 2;
    }
    options.width = w;
    options.height = h;
  }
  // Used only to see whether the directory holds scenes; the game gets the path, not this object.
  session::SceneLibrary probe(scenes);
  if (probe.scene_names().empty()) {
    std::cerr << "drive-window: there are no scenes in " << scenes
              << "; give a directory of scene files with "
              << "--scenes DIR\n";
    return 2;
  }
  if (store.empty()) {
    const fs::path path = core::default_store_path();
    if (path.empty()) {
      std::cout
          << "drive-window: no data directory (set HOME or XDG_DATA_HOME); progress lives in memory only\n";
    } else {
      // The error_code overload reports failure without throwing, so a directory that can't be
      // made doesn't end the program here.
      std::error_code ignored;
      fs::create_directories(path.parent_path(), ignored);
      store = path.string();
    }
  }
  options.game.scenes = scenes;
  options.assets = assets;
  // Left unset when no path was found, which is the memory-only case announced above.
  if (!store.empty()) options.game.store_file = fs::path(store);
  options.game.seed = seed;
  if (trace) options.game.trace = &std::cout;
  // Ctrl-C and SIGTERM close the window as the player would, saving the progress.
  session::catch_interrupts();
  return window::run(options, std::cout, std::cerr);
}
