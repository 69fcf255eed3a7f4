// Every input kept under tests/fuzz/regressions/<target>/ once made a fuzz target fail; each is
// played through its target again, so the fault stays mended without libFuzzer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/targets.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryKeptInputPlaysThroughItsTarget) {
  const fs::path root = fs::path(DRIVE_SOURCE_DIR) / "tests" / "fuzz" / "regressions";
  int replayed = 0;
  for (const fuzz::Target& target : fuzz::targets()) {
    const fs::path dir = root / target.name;
    if (!target.run || !fs::is_directory(dir)) continue;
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

namespace {

std::vector<uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<uint8_t> file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The targets run in CI as the fuzzer would call them, on the edges of their inputs and on a real
// one each, so that the fuzz build's functions stay sound without libFuzzer.
TEST(FuzzTargets, PlayEmptyCutAndRealInputs) {
  const fs::path source = DRIVE_SOURCE_DIR;
  const std::vector<uint8_t> scene = file_bytes(source / "scenes" / "startup.json");
  const std::vector<uint8_t> cut_scene(scene.begin(), scene.begin() + static_cast<long>(scene.size() / 2));
  const std::vector<uint8_t> play = file_bytes(source / "tests" / "scripts" / "lang" / "running.play");
  const std::vector<std::vector<uint8_t>> inputs = {{},
                                                    bytes_of("{"),
                                                    bytes_of("\xff\xfe\x00"),
                                                    scene,
                                                    cut_scene,
                                                    play,
                                                    bytes_of("SQLite format 3\0"),
                                                    std::vector<uint8_t>(4096, 0),
                                                    std::vector<uint8_t>(64, 0xff)};
  for (const fuzz::Target& target : fuzz::targets()) {
    if (!target.run) continue;
    for (const std::vector<uint8_t>& input : inputs) {
      SCOPED_TRACE(std::string(target.name) + ", " + std::to_string(input.size()) + " bytes");
      EXPECT_EQ(target.run(input.data(), input.size()), 0);
    }
  }
}

}  // namespace
