// A file's stamp stands for its contents only while nothing about the file changed, and the file of
// stamps is only ever a shortcut: whatever is wrong with it, it vouches for nothing.
#include "session/file_stamps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../temp_dir.h"

namespace fs = std::filesystem;
using session::FileStamp;
using session::FileStamps;

namespace {

constexpr int64_t kSecond = 1'000'000'000;

class Stamps : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(dir() / name, std::ios::binary) << text;
    return dir() / name;
  }
  static FileStamp stamp_of(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return FileStamp::of(status);
  }
  // Long enough after the file's last change for its stamp to be kept.
  static int64_t settled(const FileStamp& s) { return std::max(s.changed_ns, s.modified_ns) + 3 * kSecond; }

  const fs::path& dir() const { return temp_.path(); }
  fs::path stamps_file() const { return dir() / "cache" / "drive" / "scene-stamps"; }

  TempDir temp_{"drive-file-stamps"};
};

TEST_F(Stamps, AStampSavedVouchesInTheNextRunForItsTextOnly) {
  const FileStamp a = stamp_of(write("a.json", "{}"));
  {
    FileStamps run(stamps_file());
    EXPECT_FALSE(run.vouches(a, 1));
    run.record(a, 1, settled(a));
    EXPECT_TRUE(run.vouches(a, 1));
    EXPECT_TRUE(run.save());
  }
  FileStamps next(stamps_file());
  EXPECT_TRUE(next.vouches(a, 1));
  EXPECT_FALSE(next.vouches(a, 2));  // another build's text
  // The next run's stamps join the ones read, one record each.
  const FileStamp b = stamp_of(write("b.json", "{}"));
  next.record(b, 1, settled(b));
  ASSERT_TRUE(next.save());
  EXPECT_EQ(fs::file_size(stamps_file()), 8u + 2 * 48u);
  EXPECT_TRUE(FileStamps(stamps_file()).vouches(a, 1));

  // Any part of the stamp that differs is another file or the file changed.
  struct Case {
    const char* what;
    void (*change)(FileStamp&);
  } cases[] = {
      {"device", [](FileStamp& s) { ++s.device; }},
      {"inode", [](FileStamp& s) { ++s.inode; }},
      {"size", [](FileStamp& s) { ++s.size; }},
      {"modification time", [](FileStamp& s) { ++s.modified_ns; }},
      {"change time", [](FileStamp& s) { ++s.changed_ns; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileStamp changed = a;
    c.change(changed);
    EXPECT_FALSE(next.vouches(changed, 1));
  }
}

TEST(Stamp, TakesTheStatusToTheNanosecondAndTheClockAsItIs) {
  struct stat status {};
  status.st_dev = 3;
  status.st_ino = 4;
  status.st_size = 5;
  status.st_mtim = {6, 7};
  status.st_ctim = {8, 9};
  EXPECT_EQ(FileStamp::of(status), (FileStamp{3, 4, 5, 6'000'000'007, 8'000'000'009}));
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_LT(std::abs(session::realtime_ns() - now), kSecond);
}

// A file rewritten as it was (the same size, its modification time put back) has a new change time.
TEST_F(Stamps, AFileRewrittenWithItsSizeAndModificationTimeRestoredHasANewStamp) {
  const fs::path file = write("a.json", "{\"name\": \"A\"}");
  const FileStamp before = stamp_of(file);
  const auto modified = fs::last_write_time(file);
  write("a.json", "{\"name\": \"B\"}");
  fs::last_write_time(file, modified);
  const FileStamp after = stamp_of(file);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.modified_ns, before.modified_ns);
  EXPECT_NE(after, before);
}

// A file changed within two seconds before its comparison may change again in the same tick of the
// file system's clock (two seconds on FAT), its stamp as it was: it is compared again on the next run.
TEST_F(Stamps, AFileJustChangedIsNotStamped) {
  const FileStamp a = stamp_of(write("a.json", "{}"));
  FileStamps run(stamps_file());
  FileStamp old_change = a;
  old_change.changed_ns -= 3 * kSecond;
  for (const int64_t after : {kSecond / 2, 2 * kSecond - 1}) {
    run.record(a, 1, a.changed_ns + after);
    EXPECT_FALSE(run.vouches(a, 1)) << after;
    run.record(old_change, 1, a.modified_ns + after);  // modified just now
    EXPECT_FALSE(run.vouches(old_change, 1)) << after;
  }
  EXPECT_TRUE(run.save());
  EXPECT_FALSE(fs::exists(stamps_file()));  // nothing recorded, nothing written
}

TEST_F(Stamps, AFileOfStampsThatIsMissingOrNotItsFormVouchesForNothing) {
  const FileStamp a = stamp_of(write("a.json", "{}"));
  {
    FileStamps run(stamps_file());
    run.record(a, 1, settled(a));
    ASSERT_TRUE(run.save());
  }
  std::ifstream in(stamps_file(), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(good.size(), 8u + 48u);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"torn in its record", good.substr(0, good.size() - 1)},
      {"another form's mark", "drvstmp2" + good.substr(8)},
      {"longer than the most it keeps", good + std::string(48 * FileStamps::kMostKept, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(stamps_file(), std::ios::binary | std::ios::trunc) << c.bytes;
    FileStamps run(stamps_file());
    EXPECT_FALSE(run.vouches(a, 1));
    // Written anew when a comparison is kept.
    run.record(a, 1, settled(a));
    ASSERT_TRUE(run.save());
    EXPECT_TRUE(FileStamps(stamps_file()).vouches(a, 1));
  }
  fs::remove(stamps_file());
  EXPECT_FALSE(FileStamps(stamps_file()).vouches(a, 1));
  // A directory in its place, and a place that cannot be written: nothing vouches, nothing breaks.
  fs::create_directories(stamps_file());
  FileStamps blocked(stamps_file());
  EXPECT_FALSE(blocked.vouches(a, 1));
  blocked.record(a, 1, settled(a));
  EXPECT_FALSE(blocked.save());
  FileStamps none(fs::path{});
  none.record(a, 1, settled(a));
  EXPECT_FALSE(none.vouches(a, 1));
  EXPECT_TRUE(none.save());
}

TEST_F(Stamps, EachFileKeepsOneStampAndTheNewestAreKept) {
  const FileStamp a = stamp_of(write("a.json", "{}"));
  FileStamps run(stamps_file());
  run.record(a, 1, settled(a));
  FileStamp changed = a;
  changed.changed_ns += 1;
  run.record(changed, 2, settled(changed));
  EXPECT_FALSE(run.vouches(a, 1));
  EXPECT_TRUE(run.vouches(changed, 2));

  FileStamp other = a;
  for (size_t i = 0; i < FileStamps::kMostKept; ++i) {
    ++other.inode;
    run.record(other, 3, settled(other));
  }
  ASSERT_TRUE(run.save());
  FileStamps next(stamps_file());
  EXPECT_FALSE(next.vouches(changed, 2));  // the oldest, dropped
  EXPECT_TRUE(next.vouches(other, 3));
  FileStamp first_other = a;
  ++first_other.inode;
  EXPECT_TRUE(next.vouches(first_other, 3));
}

TEST(StampsFile, LivesInTheUsersCacheDirectory) {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string saved_cache = cache ? cache : "", saved_home = home ? home : "";
  struct Case {
    const char* cache;
    const char* home;
    const char* file;
  } cases[] = {
      {"/c", "/h", "/c/drive/scene-stamps"},
      {"", "/h", "/h/.cache/drive/scene-stamps"},
      {"relative", "/h", "/h/.cache/drive/scene-stamps"},
      {"", "relative", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    c.cache ? ::setenv("XDG_CACHE_HOME", c.cache, 1) : ::unsetenv("XDG_CACHE_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(FileStamps::default_file(), fs::path(c.file));
  }
  cache ? ::setenv("XDG_CACHE_HOME", saved_cache.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
  home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
