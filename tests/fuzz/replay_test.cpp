// Every input kept under tests/fuzz/regressions/<target>/ once made a fuzz target fail; each is
// played through its target again, so the fault stays mended without libFuzzer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/targets.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryKeptInputPlaysThroughItsTarget) {
  const fs::path root = fs::path(DRIVE_SOURCE_DIR) / "tests" / "fuzz" / "regressions";
  int replayed = 0;
  for (const fuzz::Target& target : fuzz::targets()) {
    const fs::path dir = root / target.name;
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
      EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
      ++replayed;
    }
  }
  // Every directory there is a target's.
  if (!fs::is_directory(root)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    bool known = false;
    for (const fuzz::Target& target : fuzz::targets())
      known = known || entry.path().filename() == target.name;
    EXPECT_TRUE(known) << entry.path() << " names no fuzz target";
  }
  RecordProperty("replayed", replayed);
}

}  // namespace
