// drive play as a process, at a terminal (a pseudo-terminal) or on pipes.
//
// Stopped by Ctrl-C or SIGTERM, the console saves what the store holds (a value written after the
// last frame too), says it was interrupted, ends with the status a shell expects of that signal,
// and leaves the terminal as it found it. Each signal is sent once the console has shown the prompt after the
// last line, so it waits for input; on a pipe the input is closed after the signal, so that a console that
// missed it ends at the end of its input rather than waiting for ever.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session/words.h"
#include "stored_values.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char* const kLines[] = {"store int framed 5", "frames 1", "store int unframed 6"};

// drive play with its input and output on `in` and `out` (a terminal when both are its one side).
struct Console {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string output;
  bool timed_out = false;  // the output stopped without ending

  // Types a line at the terminal and waits for the prompt after it.
  bool type(const std::string& line) {
    const size_t from = output.size();
    const std::string typed = line + "\r";
    if (::write(in, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return false;
    return wait_for(line, from) && wait_for("s> ", output.find(line, from));
  }
  // Reads until `text` has come after `from`; false if the output ends first.
  bool wait_for(const std::string& text, size_t from = 0) {
    while (output.find(text, from) == std::string::npos) {
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, 60'000) <= 0) return !(timed_out = true);
      char buffer[4096];
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) return false;  // a terminal's other side reads EIO once the child has gone
      output.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Whether the line editor reads the terminal, which it puts out of line mode to read; false if
  // it does not within a minute.
  bool editing() const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (termios mode{}; std::chrono::steady_clock::now() < give_up;
         std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
      if (::tcgetattr(in, &mode) == 0 && !(mode.c_lflag & ICANON)) return true;
    }
    return false;
  }
  // Everything until the end, then the exit status.
  int finish() {
    wait_for("\x01 (never printed)");
    // A program that goes quiet for a minute without ending will not end: it fails, not hangs.
    if (timed_out) {
      ADD_FAILURE() << "drive did not end:\n" << session::escaped(output, true);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
};

// drive with `words` after its name, on the small scenes; by default the console on `db`.
using Words = std::vector<std::string>;
Words console_on(const fs::path& db) {
  return {"play", "--scenes", DRIVE_SOURCE_DIR "/tests/scenes", "--store", db.string()};
}

void exec_drive(const fs::path& home, const Words& words) {
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  std::vector<std::string> all = {DRIVE_PROGRAM};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : all) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::execv(DRIVE_PROGRAM, argv.data());
  ::_exit(127);
}

Console at_terminal(const fs::path& home, const Words& words) {
  Console c;
  int side = -1;
  c.pid = ::forkpty(&side, nullptr, nullptr, nullptr);
  if (c.pid == 0) exec_drive(home, words);
  c.in = c.out = side;
  return c;
}

Console on_pipes(const fs::path& home, const Words& words) {
  int to[2], from[2];
  EXPECT_EQ(::pipe(to), 0);
  EXPECT_EQ(::pipe(from), 0);
  Console c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::dup2(to[0], 0);
    ::dup2(from[1], 1);
    ::dup2(from[1], 2);
    ::close(to[1]);
    ::close(from[0]);
    exec_drive(home, words);
  }
  ::close(to[0]);
  ::close(from[1]);
  c.in = to[1];
  c.out = from[0];
  return c;
}

TEST(Interrupt, TheConsoleSavesWhatTheStoreHoldsAndSaysSo) {
  struct Case {
    const char* name;
    bool terminal;
    int signal;
    const char* says;
  } cases[] = {
      {"Ctrl-C at a terminal", true, SIGINT, "interrupted by SIGINT (Ctrl-C): the progress is saved"},
      {"SIGTERM at a terminal", true, SIGTERM, "interrupted by SIGTERM: the progress is saved"},
      {"SIGTERM on a pipe", false, SIGTERM, "interrupted by SIGTERM: the progress is saved"},
      {"SIGINT on a pipe", false, SIGINT, "interrupted by SIGINT (Ctrl-C): the progress is saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("drive-interrupt");
    const fs::path db = dir.path() / "progress.db";
    Console console =
        c.terminal ? at_terminal(dir.path(), console_on(db)) : on_pipes(dir.path(), console_on(db));
    ASSERT_GT(console.pid, 0);
    ASSERT_TRUE(console.wait_for("0.000s> ")) << console.output;
    for (const char* line : kLines) {
      const size_t from = console.output.size();
      const std::string typed = std::string(line) + (c.terminal ? "\r" : "\n");
      ASSERT_EQ(::write(console.in, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
      // The line, then the next prompt: the console waits for input again.
      ASSERT_TRUE(console.wait_for(line, from)) << console.output;
      ASSERT_TRUE(console.wait_for("s> ", console.output.find(line, from))) << console.output;
    }
    // The prompt comes before the line editor takes the terminal (and the signals) to read: the
    // signal waits for that, as a person's Ctrl-C at a prompt does.
    if (c.terminal) {
      ASSERT_TRUE(console.editing()) << console.output;
    }
    if (c.terminal && c.signal == SIGINT) {
      ASSERT_EQ(::write(console.in, "\x03", 1), 1);  // the terminal sends the signal
    } else {
      ASSERT_EQ(::kill(console.pid, c.signal), 0);
    }
    if (!c.terminal) ::close(console.in);
    const int status = console.finish();
    if (c.terminal) {
      // The line editor puts the terminal back as it was: lines and echo, as a shell expects.
      termios after{};
      ASSERT_EQ(::tcgetattr(console.in, &after), 0);
      EXPECT_TRUE(after.c_lflag & ICANON);
      EXPECT_TRUE(after.c_lflag & ECHO);
    }
    ::close(console.out);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << console.output;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << console.output;
    EXPECT_NE(console.output.find(c.says), std::string::npos) << console.output;
    const std::map<std::string, std::string> values = stored_values(db);
    EXPECT_EQ(values.count("framed") ? values.at("framed") : "missing", "5");
    EXPECT_EQ(values.count("unframed") ? values.at("unframed") : "missing", "6");
  }
}

// Letters beyond ASCII typed at the terminal reach the game as typed, whatever locale the shell
// gives (none here): the game's texts are UTF-8.
TEST(Terminal, LettersBeyondAsciiAreTypedAsTheyStand) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) ::unsetenv(name);
  TempDir dir("drive-typed-utf8");
  const fs::path db = dir.path() / "progress.db";
  Console console = at_terminal(dir.path(), console_on(db));
  ASSERT_GT(console.pid, 0);
  ASSERT_TRUE(console.wait_for("0.000s> ")) << console.output;
  EXPECT_TRUE(console.type("store string name \"Zoë €5\"")) << session::escaped(console.output, true);
  console.type("exit");
  const int status = console.finish();
  ::close(console.in);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << session::escaped(console.output, true);
  const std::map<std::string, std::string> values = stored_values(db);
  EXPECT_EQ(values.count("name") ? values.at("name") : "missing", "Zoë €5");
}

// drive run stopped by Ctrl-C or SIGTERM in a long wait: the wait is cut short, what the store holds
// is saved, the script is an error that says it was interrupted, no script starts after it, and
// the results so far are counted and written. The output is a terminal, so the trace comes line by
// line and the signal is sent once the wait has begun.
TEST(Interrupt, ARunEndsTheScriptThatRunsAndStartsNoOther) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir dir("drive-interrupt");
    const fs::path db = dir.path() / "progress.db", junit = dir.path() / "results.xml";
    const fs::path first = dir.path() / "first.play", second = dir.path() / "second.play";
    std::ofstream(first) << "scenes " DRIVE_SOURCE_DIR "/tests/scenes\nlaunch\nstore int framed 5\nframes 1\n"
                         << "store int unframed 6\nwait 50000\nstore int after 7\n";
    std::ofstream(second) << "store int second 1\n";
    Console run = at_terminal(dir.path(), {"run", "--trace", "--store", db.string(), "--junit",
                                           junit.string(), first.string(), second.string()});
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.wait_for("first.play:6: wait 50000")) << run.output;
    if (signal == SIGINT) {
      ASSERT_EQ(::write(run.in, "\x03", 1), 1);
    } else {
      ASSERT_EQ(::kill(run.pid, signal), 0);
    }
    const int status = run.finish();
    ::close(run.in);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << run.output;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << run.output;
    const std::string name = signal == SIGINT ? "SIGINT (Ctrl-C)" : "SIGTERM";
    EXPECT_NE(run.output.find(first.string() + ": error: interrupted by " + name +
                              "; the script did not run to its end"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("0 passed, 0 failed\r\ninterrupted by " + name + ": 1 of 2 scripts ran"),
              std::string::npos)
        << run.output;
    const std::map<std::string, std::string> values = stored_values(db);
    EXPECT_EQ(values.count("unframed") ? values.at("unframed") : "missing", "6");
    EXPECT_EQ(values.count("after") + values.count("second"), 0u);
    std::stringstream xml;
    xml << std::ifstream(junit).rdbuf();
    EXPECT_NE(xml.str().find("interrupted by"), std::string::npos) << xml.str();
  }
}

// Whether the process has a handler of its own for `signal` (/proc/PID/status, SigCgt).
bool catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  for (pid_t child; list >> child;) out.push_back(child);
  return out;
}

// With --jobs, SIGTERM to drive run alone reaches its scripts too: those running end after their
// frame, none starts after them, and the results are those of the scripts that ran. The signal
// comes once both scripts' processes catch it (they run their scripts from then on).
TEST(Interrupt, ARunSideBySidePassesTheSignalToItsScripts) {
  TempDir dir("drive-interrupt");
  Words words = {"run", "--jobs", "2"};
  for (const char* name : {"a.play", "b.play", "c.play"}) {
    const fs::path script = dir.path() / name;
    std::ofstream(script) << "scenes " DRIVE_SOURCE_DIR "/tests/scenes\nlaunch\nwait 50000\n";
    words.push_back(script.string());
  }
  Console run = on_pipes(dir.path(), words);
  ASSERT_GT(run.pid, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  auto ready = [&] {
    const std::vector<pid_t> children = children_of(run.pid);
    return catches(run.pid, SIGTERM) && children.size() == 2 &&
           std::all_of(children.begin(), children.end(), [](pid_t c) { return catches(c, SIGTERM); });
  };
  while (!ready() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(ready());
  ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
  ::close(run.in);
  const int status = run.finish();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << run.output;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << run.output;
  for (const char* name : {"a.play", "b.play"}) {
    EXPECT_NE(run.output.find((dir.path() / name).string() +
                              ": error: interrupted by SIGTERM; the script did not run to its end"),
              std::string::npos)
        << run.output;
  }
  EXPECT_EQ(run.output.find("c.play"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("interrupted by SIGTERM: 2 of 3 scripts ran"), std::string::npos) << run.output;
}

// The history file, kept across sessions: what reads as lines of it is kept, the last 1,000 with
// this session's, whatever else the file holds; a file that cannot be read is left as it is.
class History : public ::testing::Test {
 protected:
  TempDir dir{"drive-history"};
  fs::path file = dir.path() / "drive" / "history";

  void write(const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // A session at the terminal that types `lines`, then exit.
  std::string session(const std::vector<std::string>& lines) {
    Console console = at_terminal(dir.path(), console_on(dir.path() / "progress.db"));
    EXPECT_TRUE(console.wait_for("0.000s> ")) << console.output;
    for (const std::string& line : lines) EXPECT_TRUE(console.type(line)) << console.output;
    console.type("exit");
    const int status = console.finish();
    ::close(console.in);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console.output;
    return console.output;
  }
  // The entries of the file as the editline library writes them (a blank as \040).
  std::vector<std::string> entries() const {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "_HiStOrY_V2_");
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }
};

TEST_F(History, AHundredThousandLongLinesKeepTheirLastThousand) {
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "line" + std::to_string(i) + std::string(990, 'x') + "\n";
  write(text);
  session({"look", "frames 1"});
  std::vector<std::string> kept = entries();
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept[0], "line99003" + std::string(990, 'x'));
  EXPECT_EQ(kept[996], "line99999" + std::string(990, 'x'));
  EXPECT_EQ(kept[997], "look");
  EXPECT_EQ(kept[998], "frames\\0401");
  EXPECT_EQ(kept[999], "exit");
  // The library's own file, read by the next session, keeps its entries too.
  session({"store int a 1"});
  kept = entries();
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept[995], "look");
  EXPECT_EQ(kept[996], "frames\\0401");
  EXPECT_EQ(kept[997], "exit");
  EXPECT_EQ(kept[998], "store\\040int\\040a\\0401");
  EXPECT_EQ(kept[999], "exit");
}

TEST_F(History, AHugeLineOrRandomBytesKeepTheLinesAroundThem) {
  std::mt19937 random(20270102);
  std::string noise;
  for (int i = 0; i < 200 * 1024; ++i) noise += static_cast<char>(random() & 0xff);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a line of 20 MB", "look\n" + std::string(20 << 20, 'y') + "\npress #Play\n"},
      {"random bytes", "look\n" + noise + "\npress #Play\n"},
      {"a line of control bytes and one not UTF-8", "look\n\x1b[2J\nx\xffy\npress #Play\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.text);
    session({"frames 1"});
    const std::vector<std::string> kept = entries();
    ASSERT_GE(kept.size(), 3u);
    EXPECT_NE(std::find(kept.begin(), kept.end(), "look"), kept.end());
    EXPECT_EQ(kept[kept.size() - 3], "press\\040#Play");
    EXPECT_EQ(kept[kept.size() - 2], "frames\\0401");
    for (const std::string& entry : kept) {
      EXPECT_LE(entry.size(), 4u * 4096);
      EXPECT_TRUE(std::all_of(entry.begin(), entry.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; }))
          << entry;
    }
  }
}

TEST_F(History, AFileThatCannotBeReadIsLeftAsItIs) {
  fs::create_directories(file / "inside");  // a directory where the file should be
  const std::string output = session({"look"});
  EXPECT_NE(output.find("drive play: the history " + file.string() +
                        " is left as it is and this session's lines are not kept: it is not a file"),
            std::string::npos)
      << output;
  EXPECT_TRUE(fs::is_directory(file / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "a temporary file was left beside it";
}

}  // namespace
