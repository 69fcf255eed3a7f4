// drive takes a shipped scene file in the form compiled into it while the file holds the text it
// was compiled from, and knows that from the file's stamp on the runs after the first: an edit is
// read as edited on the next run, however the file was written, and the stamps' file is only ever a
// shortcut.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "../temp_dir.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

class ShippedScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(DRIVE_SOURCE_DIR) / "scenes", dir() / "scenes", fs::copy_options::recursive);
    // A file changed within the last two seconds is compared again on every run, its stamp not kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }

  const fs::path& dir() const { return temp_.path(); }
  fs::path stamps() const { return dir() / "cache" / "drive" / "scene-stamps"; }

  std::string read(const fs::path& file) const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const fs::path& file, const std::string& text) const {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }

  // drive run of a script that expects the splash's title, with its cache in `cache`.
  Ran run_expecting(const std::string& title, const fs::path& cache) const {
    write(dir() / "title.play", "launch\nexpect text #SplashTitle == \"" + title + "\"\n");
    return run_shell("XDG_CACHE_HOME='" + cache.string() + "' XDG_DATA_HOME='" + (dir() / "data").string() +
                     "' " + DRIVE_PROGRAM + " run --scenes '" + (dir() / "scenes").string() + "' '" +
                     (dir() / "title.play").string() + "' 2>&1");
  }

  TempDir temp_{"drive-shipped-scenes"};
};

TEST_F(ShippedScenes, AFileRewrittenWithItsSizeAndModificationTimeKeptIsReadAsEdited) {
  const fs::path cache = dir() / "cache";
  for (int run = 0; run < 2; ++run) {  // the first compares and keeps the stamps, the second uses them
    const Ran ran = run_expecting("DRIVE", cache);
    EXPECT_EQ(ran.output, "1 passed, 0 failed\n") << "run " << run;
    ASSERT_TRUE(fs::exists(stamps()));
  }

  const fs::path startup = dir() / "scenes" / "startup.json";
  std::string text = read(startup);
  const size_t title = text.find("\"DRIVE\"");
  ASSERT_NE(title, std::string::npos);
  text.replace(title, 7, "\"DRIVX\"");
  const auto modified = fs::last_write_time(startup);
  write(startup, text);
  fs::last_write_time(startup, modified);
  EXPECT_EQ(run_expecting("DRIVX", cache).output, "1 passed, 0 failed\n");
  EXPECT_EQ(run_expecting("DRIVX", cache).output, "1 passed, 0 failed\n");

  // Put back as shipped, the compiled form is taken again: the same title.
  text.replace(title, 7, "\"DRIVE\"");
  write(startup, text);
  EXPECT_EQ(run_expecting("DRIVE", cache).output, "1 passed, 0 failed\n");
}

TEST_F(ShippedScenes, AStampsFileThatIsBrokenOrCannotBeWrittenCostsOnlyTheComparison) {
  const fs::path cache = dir() / "cache";
  ASSERT_EQ(run_expecting("DRIVE", cache).output, "1 passed, 0 failed\n");
  const std::string kept = read(stamps());
  const fs::path startup = dir() / "scenes" / "startup.json";
  std::string text = read(startup);
  text.replace(text.find("\"DRIVE\""), 7, "\"DRIVX\"");
  const auto modified = fs::last_write_time(startup);
  write(startup, text);
  fs::last_write_time(startup, modified);
  struct Case {
    const char* what;
    std::string stamps;
  } cases[] = {
      {"torn", kept.substr(0, kept.size() / 2)},
      {"garbage", std::string(kept.size(), '\xff')},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(stamps(), c.stamps);
    EXPECT_EQ(run_expecting("DRIVX", cache).output, "1 passed, 0 failed\n");
  }
  // A cache that is a file: no stamps are kept, every run compares.
  write(dir() / "not-a-directory", "");
  for (const char* title : {"DRIVX", "DRIVX"})
    EXPECT_EQ(run_expecting(title, dir() / "not-a-directory").output, "1 passed, 0 failed\n");
}

}  // namespace
