// A script names the scene folder it runs on, relative to where the script lies, so one command
// runs scripts of any folder from any working directory; a folder named wrong is said as such.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../temp_dir.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

class SceneFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(DRIVE_SOURCE_DIR) / "tests" / "scenes", dir() / "lab-scenes",
             fs::copy_options::recursive);
    fs::create_directories(dir() / "scripts" / "deep");
  }

  const fs::path& dir() const { return temp_.path(); }

  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(dir() / name, std::ios::binary) << text;
    return dir() / name;
  }

  // drive with the arguments, run from `cwd`, with its data directory in the test's own.
  Ran drive(const std::string& arguments, const fs::path& cwd, const std::string& input = "") const {
    write("input.txt", input);
    return run_shell("cd '" + cwd.string() + "' && XDG_DATA_HOME='" + (dir() / "data").string() + "' " +
                     DRIVE_PROGRAM + " " + arguments + " <'" + (dir() / "input.txt").string() + "' 2>&1");
  }

  TempDir temp_{"drive-scene-folder"};
};

TEST_F(SceneFolder, AScriptNamesItsScenesRelativeToItsOwnFolder) {
  write("scripts/deep/lab.play",
        "scenes ../../lab-scenes\nlaunch\nexpect scene == lab\nexpect field Probe.count == 2\n");
  write("scripts/game.play", "launch\nexpect scene == startup\n");
  // From anywhere, and beside scripts on the game's own scenes.
  for (const fs::path& cwd : {dir(), dir() / "scripts" / "deep", fs::path("/")}) {
    SCOPED_TRACE(cwd.string());
    const Ran ran = drive("run '" + (dir() / "scripts/deep/lab.play").string() + "' '" +
                              (dir() / "scripts/game.play").string() + "'",
                          cwd);
    EXPECT_EQ(ran.code, 0) << ran.output;
    EXPECT_NE(ran.output.find("3 passed, 0 failed"), std::string::npos) << ran.output;
  }
  // Side by side too.
  const Ran jobs = drive("run --jobs 2 scripts/deep/lab.play scripts/game.play", dir());
  EXPECT_EQ(jobs.code, 0) << jobs.output;
}

TEST_F(SceneFolder, AFolderNamedWrongIsSaidWithWhereItWasLookedFor) {
  const fs::path folder = dir() / "scripts" / "deep";
  const struct {
    const char* line;
    std::string says;
  } cases[] = {
      {"scenes ../lab-scenes", "deep.play:1: error: scenes ../lab-scenes: there is no directory " +
                                   (dir() / "scripts/lab-scenes").string() +
                                   " (the directory is taken from the script's folder, " + folder.string() +
                                   ")"},
      {"scenes .",
       "deep.play:1: error: scenes .: there are no scene files (NAME.json) in " + folder.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    write("scripts/deep/deep.play", std::string(c.line) + "\nlaunch\nexpect scene == lab\n");
    const Ran ran = drive("run '" + (folder / "deep.play").string() + "'", dir());
    EXPECT_EQ(ran.code, 2);
    EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("0 passed, 0 failed"), std::string::npos) << ran.output;  // it stopped there
  }
}

// At the console the folder is taken from the working directory; the next launch uses it.
// A recorded session names the folder whole, so that its replay finds it from its own folder.
TEST_F(SceneFolder, TheConsoleTakesItFromTheWorkingDirectory) {
  const Ran ran = drive("play --store p.db --record scripts/deep/session.play", dir(),
                        "scenes lab-scenes\nexpect scene == startup\nlaunch\nlook\n");
  EXPECT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("startup 0.000s> launch\nlab 0.000s> look\nscene \"lab\""), std::string::npos)
      << ran.output;
  const Ran replay = drive("run '" + (dir() / "scripts/deep/session.play").string() + "'", "/");
  EXPECT_EQ(replay.code, 0) << replay.output;
  EXPECT_NE(replay.output.find("passed, 0 failed"), std::string::npos) << replay.output;
  const Ran wrong = drive("play --store p.db", dir(), "scenes nowhere\n");
  EXPECT_EQ(wrong.code, 2);
  EXPECT_NE(
      wrong.output.find("error: scenes nowhere: there is no directory nowhere (the directory is taken from "
                        "the working directory)"),
      std::string::npos)
      << wrong.output;
}

// Faults of the scene files are errors in every folder a session uses, the second as the first,
// also when the launch that takes the second folder up meets them.
TEST_F(SceneFolder, FaultsAreSaidInEachFolderUsed) {
  const std::string broken =
      R"({"build_index": 0, "objects": [{"name": "B", "components": [{"class": "Nope"}]}]})";
  for (const char* folder : {"first", "second"}) fs::create_directories(dir() / folder);
  std::ofstream(dir() / "first" / "start.json") << R"({"build_index": 0, "objects": [{"name": "A"}]})";
  std::ofstream(dir() / "first" / "broken.json") << broken;
  std::ofstream(dir() / "second" / "start.json") << broken;
  const Ran ran =
      drive("play --store p.db", dir(), "scenes first\nlaunch\nload broken\nscenes second\nlaunch\n");
  EXPECT_EQ(ran.code, 2);
  for (const char* fault :
       {"> load broken\nerror: scene data with faults; the current scene stays:\n  broken.json: object \"B\"",
        "> launch\nerror: scene data with faults; the current scene stays:\n  start.json: object \"B\""}) {
    EXPECT_NE(ran.output.find(fault), std::string::npos) << fault << "\n---\n" << ran.output;
  }
}

}  // namespace
