// drive: runs the game from scripts (drive run) or from an interactive console (drive play).

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string_view>

#include "app/console.h"
#include "app/line_input.h"
#include "app/recorder.h"
#include "app/runner.h"
#include "script/script.h"
#include "session/game.h"
#include "session/interrupt.h"
#include "session/words.h"

namespace fs = std::filesystem;

namespace {

// Found once: every command's options start from it.
const std::string& default_scenes() {
  static const std::string scenes = session::default_scene_directory(DRIVE_DEFAULT_SCENES).string();
  return scenes;
}

struct Common {
  std::string scenes = default_scenes();
  std::string store;
  uint64_t seed = 0;
  double step = platform::Time::kDefaultStep;
  bool trace = false;
  long long max_frames = session::Game::kDefaultMaxFrames;
};

// Both ends are allowed: check_step refuses only what lies strictly outside them.
constexpr double kMinStep = 1e-6, kMaxStep = 10;
// The seeds the script's `seed` command accepts too.
constexpr uint64_t kMaxSeed = std::numeric_limits<long long>::max();

// The whole text as a number of type T, or nothing (no sign, blanks or hexadecimal for a seed; no
// nan or inf for a step).
template <class T>
bool whole_text_as(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  // from_chars stops at the first character it cannot use and still reports success, so "12x"
  // gives 12 with stop at the "x". Only the comparison with end turns that down; an empty text
  // already fails with an error.
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && stop == end;
}

// Why `text` is not one of the whole numbers of `range`: a word that does not even start as a
// number ("abc", not "1.5" or "0x10") says so.
std::string not_whole_number(const std::string& text, const std::string& range) {
  double number = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), number).ec != std::errc())
    return text + " is not a number; give a whole number from " + range;
  return text + " is not a whole number from " + range;
}

std::string check_seed(const std::string& text) {
  uint64_t seed = 0;
  if (whole_text_as(text, seed) && seed <= kMaxSeed) return {};
  return not_whole_number(text, "0 to " + std::to_string(kMaxSeed));
}

// A whole number from `low` to `high`, said as the seed's check says it.
CLI::Validator whole_number(long long low, long long high) {
  return CLI::Validator(
      [low, high](const std::string& text) -> std::string {
        long long n = 0;
        if (whole_text_as(text, n) && n >= low && n <= high) return {};
        return not_whole_number(text, std::to_string(low) + " to " + std::to_string(high));
      },
      "N");
}

std::string check_step(const std::string& text) {
  double step = 0;
  // from_chars reads "nan" and "inf" as valid doubles. A nan would also slip through the range
  // test below, since both of its comparisons are false for it, so it has to be stopped here.
  if (!whole_text_as(text, step) || !std::isfinite(step))
    return text + " is not a number (the step is in seconds, from 0.000001 to 10)";
  if (step < kMinStep || step > kMaxStep)
    return text + " is not in range: the step is from 0.000001 to 10 seconds";
  return {};
}

void add_common(CLI::App& command, Common& c) {
  command.add_option("--scenes", c.scenes, "the directory of scene files")->capture_default_str();
  command.add_option("--store", c.store, "the progress database to use");
  command.add_option("--seed", c.seed, "the seed of the device's random numbers (0 to 2^63 - 1)")
      ->check(CLI::Validator(check_seed, "SEED"))
      ->capture_default_str();
  command.add_option("--step", c.step, "the frame step in seconds (0.000001 to 10)")
      ->check(CLI::Validator(check_step, "SECONDS"))
      ->capture_default_str();
  command
      .add_option("--max-frames", c.max_frames,
                  "the most frames one script (in the console: one command) may run")
      ->check(whole_number(1, std::numeric_limits<long long>::max()))
      ->capture_default_str();
  command.add_flag("--trace", c.trace, "print every observable change with its frame number and time");
}

session::Game::Options options_of(const Common& c) {
  session::Game::Options o;
  o.scenes = c.scenes;
  if (!c.store.empty()) o.store_file = fs::path(c.store);
  o.seed = c.seed;
  o.step = c.step;
  if (c.trace) o.trace = &std::cout;
  o.max_frames = c.max_frames;
  return o;
}

int run(const Common& common, const std::vector<std::string>& files, const app::RunOptions& run_options) {
  if (run_options.jobs > 1 && !common.store.empty()) {
    std::cerr << "drive run: --jobs runs the scripts side by side, so they cannot share one --store file; "
                 "leave out --store (each script then has a fresh store) or run them one at a time\n";
    return 2;
  }
  session::Game::Options options = options_of(common);
  options.timeline = !run_options.report.empty();
  // The scene files are checked once for all the scripts (with --jobs, once in each process).
  options.scene_cache = std::make_shared<session::SceneCache>();
  // Ctrl-C and SIGTERM end the script that runs after its current frame, with its progress saved,
  // and start no other.
  session::catch_interrupts();
  return app::run_files(
      files, [&] { return std::make_unique<session::Game>(options); }, std::cout, run_options);
}

int play(Common common, const std::string& record) {
  if (std::error_code ec; !fs::is_directory(common.scenes, ec)) {
    std::cout << "drive play: there is no directory " << common.scenes
              << "; give a directory of scene files with --scenes DIR (for example --scenes tests/scenes)\n";
    return 2;
  }
  if (session::SceneLibrary probe(common.scenes); probe.scene_names().empty()) {
    std::cout
        << "drive play: there are no scenes in " << common.scenes
        << " yet; give a directory of scene files with --scenes DIR (for example --scenes tests/scenes)\n";
    return 2;
  }
  if (common.store.empty()) {
    const fs::path path = core::default_store_path();
    if (path.empty()) {
      std::cout
          << "drive play: no data directory (set HOME or XDG_DATA_HOME); progress lives in memory only\n";
    } else {
      std::error_code ignored;
      fs::create_directories(path.parent_path(), ignored);
      common.store = path.string();
    }
  }
  session::Game::Options options = options_of(common);
  options.timeline = true;  // for the console's report
  session::Game game(options);
  if (!common.store.empty()) {
    if (!game.store().notice().empty()) std::cout << "progress store: " << game.store().notice() << '\n';
    std::cout << game.progress_line() << '\n';
  }
  app::Recorder recorder;
  app::Recorder* recording = nullptr;
  if (!record.empty()) {
    std::string why;
    if (!recorder.open(record, why)) {
      std::cout << "drive play: " << why << '\n';
      return 2;
    }
    recording = &recorder;
    std::cout << "recording to " << record << '\n';
  }
  // From here on Ctrl-C and SIGTERM end the console as exit does, saving what the store holds.
  session::catch_interrupts();
  // A person at a terminal edits lines, with history and completion; other input is echoed.
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    const std::unique_ptr<app::LineInput> input = app::terminal_input(app::history_path());
    return app::run_console(game, *input, std::cout, recording);
  }
  return app::run_console(game, std::cin, std::cout, recording);
}

// `drive window`: the desktop window is a program of its own, drive-window beside this one, so that
// `drive` itself links nothing of SDL. It gets the same options and whatever follows them.
int window(const Common& common, const std::vector<std::string>& extra) {
#ifdef DRIVE_HAS_WINDOW
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path program = self.parent_path() / "drive-window";
  // When the link cannot be read, `self` is empty and `program` is just "drive-window", relative
  // to the current directory. Testing `ec` first keeps that name from being looked up or started.
  if (ec || ::access(program.c_str(), X_OK) != 0) {
    std::cerr << "drive window: there is no drive-window program beside " << (ec ? "drive" : self.string())
              << " (build the drive-window target, or install it beside drive)\n";
    return 2;
  }
  std::vector<std::string> words = {program.string(), "--scenes", common.scenes, "--seed",
                                    std::to_string(common.seed)};
  if (!common.store.empty()) words.insert(words.end(), {"--store", common.store});
  words.insert(words.end(), extra.begin(), extra.end());
  // execv wants an array of char pointers ending in null. The pointers lead into the strings of
  // `words`, so they are taken only once `words` has stopped growing; another insert could move
  // the strings.
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  ::execv(program.c_str(), args.data());
  // execv returns only when it fails; on success drive-window has replaced this process, and its
  // exit code is what the shell sees.
  std::cerr << "drive window: cannot start " << program.string() << ": " << std::strerror(errno) << '\n';
  return 2;
#else
  (void)common;
  (void)extra;
  std::cerr << "drive window: this build has no desktop window (configure with -DDRIVE_WINDOW=ON and the "
               "SDL2 packages of scripts/bootstrap)\n";
  return 2;
#endif
}

// The option of `command` that `word` names (its name before any "=" in "--seed=3"), or null.
const CLI::Option* option_named(const CLI::App& command, const std::string& word) {
  const std::string name = word.substr(0, word.find('='));
  for (const CLI::Option* o : command.get_options()) {
    if (!o->get_positional() && o->check_name(name)) return o;
  }
  return nullptr;
}

std::vector<std::string> option_names(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* o : command.get_options()) {
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
  }
  return names;
}

// Reads the words after the command as CLI11 will, to say what is wrong in the program's own words
// before it does: an option of another command names the command that takes it, a slip of the
// keyboard gets the nearest option, an option without its value says so, and `play` takes no other
// words. Empty when CLI11 may go on. `drive window` passes what it does not know to drive-window.
// `add_the_others` gives the other commands their options, which only a word they take needs.
std::string check_words(int argc, char** argv, const std::vector<CLI::App*>& commands,
                        const CLI::App& command, const std::function<void()>& add_the_others) {
  const std::string name = "drive " + command.get_name();
  const bool passes_on = command.get_allow_extras();
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') {
      if (command.get_name() == "play")
        return name + ": takes no file or other word (" + word + "); drive run FILE... runs scripts";
      continue;
    }
    if (const CLI::Option* o = option_named(command, word)) {
      if (o->get_items_expected_min() > 0 && word.find('=') == std::string::npos) {
        if (i + 1 >= argc) return name + ": " + word + " needs a value: " + o->get_description();
        ++i;  // the value, which may start with "-" (a seed of -1 is refused by its check)
      }
      continue;
    }
    if (passes_on) continue;
    const std::string option = word.substr(0, word.find('='));
    add_the_others();
    for (const CLI::App* other : commands) {
      if (other != &command && option_named(*other, word)) {
        return name + ": " + option + " is an option of drive " + other->get_name() + ", not of " + name +
               "; " + name + " --help lists its options";
      }
    }
    return name + ": no option " + option + session::did_you_mean(option, option_names(command)) + "; " +
           name + " --help lists the options";
  }
  return {};
}

// What CLI11 found wrong, said as the program says everything else: "drive run: ...".
std::string parse_error(const CLI::ParseError& e, const CLI::App& command) {
  const std::string name = "drive " + command.get_name();
  if (dynamic_cast<const CLI::RequiredError*>(&e) && command.get_name() == "run")
    return name + ": give the scripts to run: drive run [OPTIONS] FILE... (" + name + " --help for more)";
  return name + ": " + e.what() + " (" + name + " --help for more)";
}

}  // namespace

// The first word must be the command: an unknown one is named, with the nearest command.
bool command_word_understood(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "drive: give a command: drive run [OPTIONS] FILE..., drive play [OPTIONS] or drive window "
                 "[OPTIONS] (drive --help for more)\n";
    return false;
  }
  const std::string first = argv[1];
  if (first == "run" || first == "play" || first == "window" || first == "-h" || first == "--help")
    return true;
  const std::string near = session::nearest(first, {"run", "play", "window"});
  if (first.rfind('-', 0) == 0) {
    std::cerr
        << "drive: " << first << " is not understood before the command; options follow it: "
        << "drive run [OPTIONS] FILE..., drive play [OPTIONS] or drive window [OPTIONS] (drive --help for "
           "more)\n";
  } else {
    std::cerr << "drive: no command \"" << first << "\""
              << (near.empty() ? "" : " (did you mean: drive " + near + "?)")
              << "; the commands are run, play and window (drive --help for more)\n";
  }
  return false;
}

int main(int argc, char** argv) {
  if (!command_word_understood(argc, argv)) return 2;
  CLI::App cli{"drive: plays the game from scripts or from a console"};
  cli.require_subcommand(1);
  Common run_options, play_options;
  std::vector<std::string> files;
  app::RunOptions run_extras;
  std::string record;
  CLI::App* run_cmd = cli.add_subcommand(
      "run", "runs scripts, each in a fresh game; exit 0 all held, 1 one failed, 2 an error");
  auto add_run_options = [&] {
    add_common(*run_cmd, run_options);
    run_cmd->add_option("FILE", files, "the scripts (.play)")->required();
    run_cmd->add_option("--junit", run_extras.junit, "also write the results as JUnit XML to this file");
    run_cmd->add_option("--report", run_extras.report,
                        "also write a page with each run's timeline to this file");
    run_cmd->add_option("--jobs", run_extras.jobs, "run this many scripts side by side (default 1)")
        ->check(whole_number(1, 256))
        ->capture_default_str();
  };
  CLI::App* play_cmd = cli.add_subcommand("play", "an interactive console on standard input");
  auto add_play_options = [&] {
    add_common(*play_cmd, play_options);
    play_cmd->add_option("--record", record, "write the session as a script that drive run replays");
  };
  Common window_options;
  CLI::App* window_cmd = cli.add_subcommand(
      "window", "opens the game in a desktop window (the drive-window program; its --help says more)");
  auto add_window_options = [&] {
    window_cmd->add_option("--scenes", window_options.scenes, "the directory of scene files")
        ->capture_default_str();
    window_cmd->add_option("--store", window_options.store, "the progress database to use");
    window_cmd
        ->add_option("--seed", window_options.seed, "the seed of the device's random numbers (0 to 2^63 - 1)")
        ->check(CLI::Validator(check_seed, "SEED"))
        ->capture_default_str();
    // What else follows goes to drive-window as it stands (--events, --size...).
    window_cmd->allow_extras();
  };
  const std::vector<CLI::App*> commands = {run_cmd, play_cmd, window_cmd};
  const std::string first = argv[1];
  CLI::App* const chosen = first == "run" ? run_cmd : first == "play" ? play_cmd : window_cmd;
  // The chosen command's options are set up at once; the others' only when a word or the help needs
  // them, since setting up every option is a good part of a start of drive.
  bool others_added = false;
  auto add_the_others = [&] {
    if (others_added) return;
    others_added = true;
    if (chosen != run_cmd) add_run_options();
    if (chosen != play_cmd) add_play_options();
    if (chosen != window_cmd) add_window_options();
  };
  if (chosen == run_cmd) add_run_options();
  if (chosen == play_cmd) add_play_options();
  if (chosen == window_cmd) add_window_options();
  if (first == "-h" || first == "--help") {
    add_the_others();
  } else if (const std::string wrong = check_words(argc, argv, commands, *chosen, add_the_others);
             !wrong.empty()) {
    std::cerr << wrong << '\n';
    return 2;
  }
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << parse_error(e, *chosen) << '\n';
    return 2;
  }
  if (*run_cmd) return run(run_options, files, run_extras);
  if (*window_cmd) return window(window_options, window_cmd->remaining());
  return play(play_options, record);
}
