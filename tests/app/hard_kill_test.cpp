// drive killed with SIGKILL at random moments while it writes progress: after every kill the
// database passes SQLite's integrity check, holds every value of every frame that had ended, and
// the next run of drive opens it as it stands (nothing set aside as damaged).
//
// Every kill lands while frames are being written, on any machine: it comes once the trace shows a
// random frame of the first half begun, so frames have ended, and the child cannot have run to its
// end, as it writes at most a full pipe and its own output buffer (a few KiB) ahead of what was read,
// far less than the trace of the frames left.
//
// DRIVE_HARD_KILLS sets the number of kills (default 25; the long run in the README uses 1000).
// A fresh database every 50 kills keeps each restart as quick as the first.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stored_values.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 2000;  // frames of writes per run
constexpr int kLastKillFrame = kFrames / 2;
constexpr int kPipeBytes = 16 * 1024;  // the child's output pipe
// Restarts per database: each starts by loading every value, so a database that grew without end
// would make the long run quadratic.
constexpr int kKillsPerDatabase = 50;

std::string key(int run, char type, int frame) {
  return "r" + std::to_string(run) + "_" + type + std::to_string(frame);
}

// One frame of a run: an integer, a float and a text, committed together at the frame's end.
std::string frame_lines(int run, int frame) {
  return "store int " + key(run, 'i', frame) + " " + std::to_string(frame) + "\nstore float " +
         key(run, 'f', frame) + " " + std::to_string(frame) + ".5\nstore string " + key(run, 's', frame) +
         " \"v" + std::to_string(frame) + "\"\nframes 1\n";
}

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child start_drive(const fs::path& store, const fs::path& script) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  EXPECT_EQ(::fcntl(pipe_fds[0], F_SETPIPE_SZ, kPipeBytes), kPipeBytes);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(pipe_fds[0]);
    ::execl(DRIVE_PROGRAM, DRIVE_PROGRAM, "run", "--trace", "--scenes", DRIVE_SOURCE_DIR "/tests/scenes",
            "--store", store.c_str(), script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// Reads what is there within `timeout_ms`; false at the end of the output.
bool read_some(int fd, std::string& into, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return true;
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

// The frames of `run` that ended before the output stopped: the command after a frame's `frames 1`
// is traced only once that frame's end (and its commit) has passed.
int ended_frames(const std::string& output, int run, bool finished) {
  if (finished) return kFrames;
  int ended = 0;
  const std::string marker = ": store int " + key(run, 'i', 0).substr(0, key(run, 'i', 0).size() - 1);
  for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
    const int frame = std::atoi(output.c_str() + at + marker.size());
    if (frame - 1 > ended) ended = frame - 1;
  }
  return ended;
}

TEST(HardKill, EveryEndedFrameSurvivesSigkill) {
  const char* wanted = std::getenv("DRIVE_HARD_KILLS");
  const int kills = wanted ? std::atoi(wanted) : 25;
  const fs::path dir = fs::temp_directory_path() / ("drive-hard-kill-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path db = dir / "progress.db";
  std::mt19937 random(20261224);
  std::vector<int> ended;  // by run
  int killed_while_writing = 0;
  // The trace echoes every command, so the frames after the last kill frame are more output than
  // the pipe holds, many times over.
  ASSERT_GT((kFrames - kLastKillFrame) * frame_lines(0, kFrames).size(), 4u * kPipeBytes);
  for (int run = 0; run < kills; ++run) {
    if (run % kKillsPerDatabase == 0) {
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
    const fs::path script = dir / "writes.play";
    {
      std::ofstream out(script);
      for (int frame = 1; frame <= kFrames; ++frame) out << frame_lines(run, frame);
    }
    Child child = start_drive(db, script);
    std::string output;
    // As soon as the trace shows the command that begins a random frame.
    const int kill_frame = std::uniform_int_distribution<>(2, kLastKillFrame)(random);
    const std::string begun =
        ": " + frame_lines(run, kill_frame).substr(0, frame_lines(run, kill_frame).find('\n'));
    bool open = true;
    std::size_t searched = 0;
    const auto began = std::chrono::steady_clock::now();
    while (open && output.find(begun, searched) == std::string::npos &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(120)) {
      searched = output.size() < begun.size() ? 0 : output.size() - begun.size();
      open = read_some(child.out, output, 50);
    }
    ::kill(child.pid, SIGKILL);
    while (read_some(child.out, output, 1000)) {
    }
    ::close(child.out);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    const bool finished = WIFEXITED(status);
    if (finished) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << output.substr(0, 2000);
    }
    if (!finished && ended_frames(output, run, false) > 0) ++killed_while_writing;
    ended.push_back(ended_frames(output, run, finished));

    std::string integrity;
    const std::map<std::string, std::string> values = stored_values(db, &integrity);
    ASSERT_EQ(integrity, "ok") << "after kill " << run;
    for (int r = run - run % kKillsPerDatabase; r <= run; ++r) {
      for (int frame = 1; frame <= ended[static_cast<size_t>(r)]; ++frame) {
        const std::string n = std::to_string(frame);
        // The store keeps a float as the integer of its bits.
        const std::string bits = std::to_string(std::bit_cast<int32_t>(static_cast<float>(frame) + 0.5f));
        for (auto [type, value] : {std::pair{'i', n}, std::pair{'f', bits}, std::pair{'s', "v" + n}}) {
          auto found = values.find(key(r, type, frame));
          ASSERT_TRUE(found != values.end() && found->second == value)
              << "after kill " << run << ": " << key(r, type, frame) << " of an ended frame is "
              << (found == values.end() ? "missing" : found->second);
        }
      }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
      ASSERT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(killed_while_writing, kills);
  long long frames = 0;
  for (int n : ended) frames += n;
  std::cout << kills << " kills, " << killed_while_writing << " while frames were being written; " << frames
            << " ended frames found whole\n";
  fs::remove_all(dir);
}

}  // namespace
