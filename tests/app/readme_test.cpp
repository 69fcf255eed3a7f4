// The console sessions the README shows are played from the README itself and compared with what
// the console prints, so the guide cannot drift from the game: its quick start and its sample
// session, the commands taken from the prompts of the transcript.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../temp_dir.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

Lines lines_of(const std::string& text) {
  Lines out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The transcripts of a section of the README (from its heading to the next heading): each run of
// indented lines is a block, and a block that starts with the console's "progress:" line starts a
// session of its own; the others go on from the block before.
std::vector<Lines> sessions_in(const std::string& heading) {
  std::ifstream in(fs::path(DRIVE_SOURCE_DIR) / "README.md");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Lines> sessions;
  bool inside = false, in_block = false;
  for (const std::string& line : lines_of(text.str())) {
    if (line.rfind('#', 0) == 0) {
      if (inside) break;
      inside = line == heading;
      continue;
    }
    const bool indented = line.rfind("    ", 0) == 0;
    if (!inside || !indented) {
      in_block = false;
      continue;
    }
    const std::string shown = line.substr(4);
    if (!in_block && (sessions.empty() || shown.rfind("progress: ", 0) == 0)) sessions.emplace_back();
    in_block = true;
    sessions.back().push_back(shown);
  }
  return sessions;
}

// The command after a prompt ("mm 10.100s> press #PlayButton": the scene, the time with three
// decimals and "s> "), or nothing when the line is no prompt.
std::string command_after_prompt(const std::string& line) {
  const size_t blank = line.find(' ');
  const size_t end = line.find("s> ");
  if (blank == 0 || blank == std::string::npos || end == std::string::npos || end < blank + 5) return {};
  const std::string time = line.substr(blank + 1, end - blank - 1);
  const size_t dot = time.find('.');
  if (dot == 0 || dot == std::string::npos || time.size() - dot != 4) return {};
  for (size_t i = 0; i < time.size(); ++i) {
    if (i != dot && !std::isdigit(static_cast<unsigned char>(time[i]))) return {};
  }
  return line.substr(end + 3);
}

// What was typed: the commands after the prompts.
std::string typed_in(const Lines& session) {
  std::string typed;
  for (const std::string& line : session) {
    if (const std::string command = command_after_prompt(line); !command.empty()) typed += command + "\n";
  }
  return typed;
}

// Whether the transcript reads in the output as written: each run of lines between two "..." (lines
// left out) follows on from where the run before it ended. The first run starts the output when
// the transcript starts with the "progress:" line, else anywhere. Empty when it does; else what
// differs.
std::string differs(const Lines& output, const Lines& transcript) {
  std::vector<Lines> runs(1);
  for (const std::string& line : transcript) {
    if (line == "...") {
      runs.emplace_back();
    } else {
      runs.back().push_back(line);
    }
  }
  const bool anchored = !transcript.empty() && transcript[0].rfind("progress: ", 0) == 0;
  size_t at = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    const Lines& run = runs[r];
    if (run.empty()) continue;
    size_t found = std::string::npos;
    for (size_t i = at; i + run.size() <= output.size(); ++i) {
      if (std::equal(run.begin(), run.end(), output.begin() + static_cast<std::ptrdiff_t>(i))) {
        found = i;
        break;
      }
      if (r == 0 && anchored) break;
    }
    if (found == std::string::npos) {
      std::string why = "these lines of the README are not in the output" +
                        std::string(r == 0 && anchored ? " at its start" : " after the lines before them") +
                        ":\n";
      for (const std::string& l : run) why += "    " + l + "\n";
      return why;
    }
    at = found + run.size();
  }
  return {};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Plays a session as the README says it was played: drive play with `arguments`, its input piped,
// its data directory `data`.
Lines play(const std::string& arguments, const fs::path& data, const std::string& typed) {
  const fs::path input = data / "input.txt";
  std::ofstream(input, std::ios::binary) << typed;
  const Ran ran = run_shell("XDG_DATA_HOME='" + data.string() + "' " + DRIVE_PROGRAM + " play " + arguments +
                            " <'" + input.string() + "' 2>&1");
  return lines_of(ran.output);
}

std::string joined(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// "Played with XDG_DATA_HOME=/tmp/demo drive play on a fresh data directory", then started again on
// the same directory.
TEST(Readme, TheSampleSessionPlaysAsWritten) {
  const std::vector<Lines> sessions = sessions_in("### A sample session");
  ASSERT_EQ(sessions.size(), 2u);
  TempDir data("drive-readme");
  for (const Lines& written : sessions) {
    Lines transcript;
    for (const std::string& line : written)
      transcript.push_back(replaced(line, "/tmp/demo", data.path().string()));
    const std::string typed = typed_in(transcript);
    ASSERT_FALSE(typed.empty());
    const Lines output = play("", data.path(), typed);
    EXPECT_EQ(differs(output, transcript), "") << "the console printed:\n" << joined(output);
  }
}

// "scripts/play --store /tmp/try.db starts the console on a throw-away progress file".
TEST(Readme, TheQuickStartPlaysAsWritten) {
  const std::vector<Lines> sessions = sessions_in("## Quick start");
  ASSERT_EQ(sessions.size(), 1u);
  TempDir data("drive-readme");
  const Lines output =
      play("--store '" + (data.path() / "try.db").string() + "'", data.path(), typed_in(sessions[0]));
  EXPECT_EQ(differs(output, sessions[0]), "") << "the console printed:\n" << joined(output);
}

// The comparison itself: a prompt is told from other lines, and a line changed, missing or out of its
// place is found.
TEST(Readme, TheComparisonFindsALineThatDiffers) {
  EXPECT_EQ(command_after_prompt("mm 10.100s> press #PlayButton"), "press #PlayButton");
  EXPECT_EQ(command_after_prompt("game1 120.000s> wait 4.1"), "wait 4.1");
  for (const char* other : {"    #CoinsText  \"100\"", "! not enough Coins", "mm 10.1s> look",
                            "mm x.100s> look", "10.100s> look", "ok"}) {
    EXPECT_EQ(command_after_prompt(other), "") << other;
  }
  const Lines output = {"progress: p.db", "a", "b", "c", "d", "e"};
  EXPECT_EQ(differs(output, {"progress: p.db", "a", "...", "d", "e"}), "");
  EXPECT_EQ(differs(output, {"b", "c"}), "");
  EXPECT_NE(differs(output, {"progress: p.db", "a", "c"}), "");                // b left out without "..."
  EXPECT_NE(differs(output, {"progress: p.db", "...", "e", "...", "d"}), "");  // out of order
  EXPECT_NE(differs(output, {"a", "b", "x"}), "");
  EXPECT_NE(differs(output, {"progress: q.db", "a"}), "");
}

}  // namespace
