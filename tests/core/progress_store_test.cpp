#include "core/progress_store.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "case_names.h"
#include "core/store_keys.h"

namespace {

using core::ProgressStore;
using core::StoreValue;
namespace fs = std::filesystem;

// A directory of its own for every test, removed afterwards.
class StoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and afterwards the
    // same string is the directory's name. A fatal failure here makes GoogleTest skip the test
    // body.
    std::string pattern = (fs::temp_directory_path() / "progress-store-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    db_ = dir_ / "progress.db";
  }
  void TearDown() override {
    // The overload with an error code reports a failed removal through it and does not throw out
    // of TearDown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Stores opened through this helper share one log, so errors() adds up over several openings
  // until a test clears the log.
  std::unique_ptr<ProgressStore> open() { return ProgressStore::open_file(db_, log_); }
  std::vector<std::string> errors() const {
    std::vector<std::string> texts;
    for (const auto& line : log_.lines()) {
      if (line.level == platform::LogLevel::error) texts.push_back(line.text);
    }
    return texts;
  }

  fs::path dir_;
  fs::path db_;
  platform::Log log_;
};

// A file that cannot be opened gives an empty string and no error, so a caller that must tell a
// missing file from an empty one has to check existence itself.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  // The temporary stream is destroyed at the end of this statement, which closes the file, so the
  // bytes are there for whoever opens it next.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

fs::path with_suffix(fs::path path, const std::string& suffix) {
  path += suffix;
  return path;
}

// Runs statements on the database file through a connection of its own.
void sql(const fs::path& path, const std::string& statements, bool keep_wal = false) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Closing the last connection normally copies the write-ahead log into the database and deletes
  // it. With this switch the -wal file stays behind, still holding the changes.
  if (keep_wal) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// What the file holds for `key` right now, read past the store.
std::optional<long long> int_in_file(const fs::path& path, const std::string& key) {
  sqlite3* db = nullptr;
  std::optional<long long> value;
  // A read-only open does not create the file, so a missing database gives nullopt just as a
  // missing row does. Rows that are committed but still in the write-ahead log are seen too.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM progress WHERE key = ?1", -1, &select, nullptr);
    sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(select) == SQLITE_ROW) value = sqlite3_column_int64(select, 0);
    sqlite3_finalize(select);
  }
  // SQLite usually hands out a connection even when opening fails, and closing null does nothing,
  // so this call belongs on both paths.
  sqlite3_close(db);
  return value;
}

// The type held by the value picks the setter, so the literal in a table decides how it is stored:
// 100 goes through set_int and 1.5f through set_float.
void set(ProgressStore& store, const std::string& key, const StoreValue& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) store.set_int(key, *i);
  if (const auto* f = std::get_if<float>(&value)) store.set_float(key, *f);
  if (const auto* s = std::get_if<std::string>(&value)) store.set_string(key, *s);
}

// The key reads back `expected` bit for bit through its own type and as the neutral value through
// the two others.
void expect_holds(const ProgressStore& store, const std::string& key, const StoreValue& expected) {
  SCOPED_TRACE("key \"" + key + "\"");
  // At most one of these pointers is set, and the others make the checks expect 0, 0.0f or an
  // empty text. Passing the integer 0 therefore also describes a key that is absent.
  const auto* i = std::get_if<std::int32_t>(&expected);
  const auto* f = std::get_if<float>(&expected);
  const auto* s = std::get_if<std::string>(&expected);
  EXPECT_EQ(store.get_int(key), i ? *i : 0);
  // Comparing bits tells -0.0f from 0.0f and lets a NaN match itself; a plain == would get both
  // wrong.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(store.get_float(key)), std::bit_cast<std::uint32_t>(f ? *f : 0.0f));
  EXPECT_EQ(store.get_string(key), s ? *s : "");
}

// Writes in order; several touch one key to replace a value with one of another type.
const std::vector<std::pair<std::string, StoreValue>> kWrites = {
    {"currency", 100},
    {"Currency", 7},  // another key: keys are case-sensitive
    {"int_min", std::numeric_limits<std::int32_t>::min()},
    {"int_max", std::numeric_limits<std::int32_t>::max()},
    {"zero", 0},
    {"sound", 0.70000005f},
    {"negative_zero", -0.0f},
    {"nan_payload", std::bit_cast<float>(0x7fc12345u)},
    {"smallest_subnormal", std::bit_cast<float>(0x00000001u)},
    {"infinity", std::numeric_limits<float>::infinity()},
    {"playername", std::string("O'Brien \"the; driver\"")},
    {"injection", std::string("x'); DROP TABLE progress;--")},
    {"unicode", std::string("J\xC3\xBCrgen \xF0\x9F\x9A\x97")},
    {"empty", std::string()},
    {"retyped", 5},
    {"retyped", std::string("five")},
    {"retyped_float", std::string("abc")},
    {"retyped_float", 1.5f},
    {"x'); DROP TABLE progress;--", 3},
};

std::map<std::string, StoreValue> final_values() {
  std::map<std::string, StoreValue> values;
  // A later write has to replace an earlier one, which insert would not do. The 19 writes leave 17
  // keys: "retyped" ends as the text "five" and "retyped_float" as 1.5f.
  for (const auto& [key, value] : kWrites) values.insert_or_assign(key, value);
  return values;
}

void expect_final_values(const ProgressStore& store) {
  const auto expected = final_values();
  for (const auto& [key, value] : expected) {
    expect_holds(store, key, value);
    EXPECT_TRUE(store.has(key));
  }
  // Near misses of a stored key, so that a lookup which folds case or trims blanks would show.
  // has() is checked as well because a missing key and a stored zero read alike.
  for (const char* absent : {"missing", "CURRENCY", "currency ", ""}) {
    expect_holds(store, absent, 0);
    EXPECT_FALSE(store.has(absent));
  }
  const auto entries = store.entries();
  // The sizes must agree before the walk below, which advances the second iterator without testing
  // for its end.
  ASSERT_EQ(entries.size(), expected.size());
  auto it = expected.begin();
  for (const auto& [key, value] : entries) EXPECT_EQ((it++)->first, key);  // sorted by key
}

TEST(ProgressStoreSemantics, ReadsWhatWasWrittenAndNeutralValuesOtherwise) {
  auto store = ProgressStore::in_memory();
  for (const char* key : {"selectedmode", "sound", "playername"}) expect_holds(*store, key, 0);
  for (const auto& [key, value] : kWrites) set(*store, key, value);
  // The same checks run before and after the commit: pending values must be readable at once, and
  // committing must not change what is read.
  expect_final_values(*store);
  EXPECT_TRUE(store->commit());
  expect_final_values(*store);
}

TEST_F(StoreFileTest, ValuesSurviveReopeningBitForBit) {
  {
    auto store = open();
    for (const auto& [key, value] : kWrites) set(*store, key, value);
    EXPECT_TRUE(store->commit());
  }
  // The first store is gone by now, so these values can come only from the file.
  auto reopened = open();
  expect_final_values(*reopened);
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_EQ(reopened->location(), db_.string());
}

TEST_F(StoreFileTest, WritesReachTheFileOnlyOnCommit) {
  auto store = open();
  store->set_int("currency", 250);
  EXPECT_EQ(store->get_int("currency"), 250);
  // The store already answers 250 while a second connection finds no row, which shows that the
  // read above was served from memory.
  EXPECT_EQ(int_in_file(db_, "currency"), std::nullopt);
  EXPECT_TRUE(store->commit());
  EXPECT_EQ(int_in_file(db_, "currency"), 250);

  store->set_int("currency", 300);
  store.reset();  // closing the store saves what is left
  EXPECT_EQ(int_in_file(db_, "currency"), 300);
}

// A reader of another process holding the log keeps the checkpoint from finishing: flush says so,
// with the reason, and succeeds once the reader is gone.
TEST_F(StoreFileTest, FlushBlockedByAnotherReaderIsAFailureWithItsReason) {
  auto store = open();
  store->set_int("currency", 1);
  ASSERT_TRUE(store->commit());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
  // BEGIN alone takes no lock; the SELECT starts the read. The snapshot then dates from currency
  // 1, and the checkpoint cannot complete past it once 2 is in the log.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM progress", nullptr, nullptr, nullptr),
            SQLITE_OK);
  store->set_int("currency", 2);
  EXPECT_FALSE(store->flush());
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // One line only, and it speaks of durability: a reader does not block a writer in write-ahead
  // mode, so the value itself was committed.
  EXPECT_EQ(errors(),
            (std::vector<std::string>{"progress store: could not make " + db_.string() +
                                      " durable (the checkpoint was blocked by another connection)"}));
  // No value was set in between, so the repeated flush has to finish the checkpoint even when
  // there is nothing new to write.
  EXPECT_TRUE(store->flush());
  EXPECT_EQ(int_in_file(db_, "currency"), 2);
}

// The rows of the file, as earlier runs wrote them: type 0 an integer, 1 the 32 bits of a float,
// 2 a text.
// A database that an earlier run left in the rollback journal's mode (its move to WAL had failed)
// moves to WAL when it opens, and its first checkpoint makes everything durable.
TEST_F(StoreFileTest, ADatabaseLeftOutOfWalIsMadeDurableByItsFirstFlush) {
  {
    auto store = open();
    store->set_int("currency", 100);
    ASSERT_TRUE(store->flush());
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  for (const bool writes : {false, true}) {
    SCOPED_TRACE(writes ? "after a write" : "with nothing to write");
    auto store = open();
    EXPECT_EQ(store->notice(), "");
    if (writes) store->set_int("currency", 150);
    EXPECT_TRUE(store->flush()) << store->durability_error();
    EXPECT_EQ(store->durability_error(), "");
  }
  EXPECT_EQ(int_in_file(db_, "currency"), 150);
}

// The rows of the file, as earlier runs wrote them: type 0 an integer, 1 the 32 bits of a float,
// 2 a text.
TEST_F(StoreFileTest, RowsWrittenByAnEarlierRunReadBack) {
  // Opening creates the table and closing lets go of the file, so the rows below go into the
  // store's own schema.
  open().reset();  // a fresh progress database
  sql(db_,
      "INSERT INTO progress (key, type, value) VALUES ('currency', 0, 450), ('sound', 1, 1061997773), "
      "('playername', 2, 'Ann')");
  auto store = open();
  EXPECT_EQ(store->get_int("currency"), 450);
  // 0.8f has the bits 0x3f4ccccd, which is 1061997773 in decimal, so an exact comparison is right
  // here.
  EXPECT_EQ(store->get_float("sound"), 0.8f);
  EXPECT_EQ(store->get_string("playername"), "Ann");
  EXPECT_TRUE(errors().empty());
}

TEST_F(StoreFileTest, FlushCheckpointsTheLogIntoTheDatabaseFile) {
  auto store = open();
  store->set_string("playername", "Ann");
  // No commit comes first, so flush has to write the pending value itself before it empties the
  // log.
  EXPECT_TRUE(store->flush());
  EXPECT_EQ(store->uncommitted(), 0u);
  // After a full checkpoint the database file alone holds the value: the log has nothing left.
  EXPECT_EQ(fs::file_size(fs::path(db_.string() + "-wal")), 0u);
  EXPECT_TRUE(errors().empty());
}

// Records what the store hands to its backend.
class RecordingBackend : public core::StoreBackend {
 public:
  explicit RecordingBackend(std::vector<std::map<std::string, std::string>>& batches) : batches_(batches) {}
  bool write(std::span<const core::StoreEntryView> entries, std::string&) override {
    // Each call appends one map, so the number of maps is the number of transactions. Keys and
    // values are turned into strings of their own and outlive the views passed in.
    auto& batch = batches_.emplace_back();
    for (const auto& entry : entries) batch[std::string(entry.key)] = core::to_text(entry.value);
    return true;
  }
  std::string location() const override { return "recording"; }

 private:
  std::vector<std::map<std::string, std::string>>& batches_;
};

TEST(ProgressStoreCommit, OneBatchPerFrameHoldingTheLastValueOfEachChangedKey) {
  std::vector<std::map<std::string, std::string>> batches;
  const float nan = std::bit_cast<float>(0x7fc12345u);
  auto store = ProgressStore::with_backend(
      std::make_unique<RecordingBackend>(batches),
      {{"currency", 100}, {"playername", std::string("Ann")}, {"music", 0.0f}, {"odd", nan}}, nullptr);
  // The initial values are readable without going through the backend, and they are the baseline
  // against which later writes count as changes.
  EXPECT_EQ(store->get_int("currency"), 100);

  // Thirty writes to ten keys leave ten changed keys, each with its value from round 3, so k3 ends
  // as 303. The new player name makes eleven.
  for (int round = 1; round <= 3; ++round) {
    for (int k = 0; k < 10; ++k) store->set_int("k" + std::to_string(k), round * 100 + k);
  }
  store->set_int("currency", 100);         // unchanged: nothing to save
  store->set_string("playername", "Bea");  // changed
  EXPECT_EQ(store->uncommitted(), 11u);
  EXPECT_TRUE(store->commit());
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].size(), 11u);
  EXPECT_EQ(batches[0]["k3"], "303");
  EXPECT_EQ(batches[0]["playername"], "Bea");

  EXPECT_TRUE(store->commit());  // a frame without writes
  EXPECT_EQ(batches.size(), 1u);

  store->set_float("sound", 0.5f);
  store->set_int("k3", 303);  // the value it already holds
  EXPECT_TRUE(store->commit());
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1], (std::map<std::string, std::string>{{"sound", "0.5"}}));

  // Floats compare by their bits: -0 replaces 0, and the same NaN is no change.
  store->set_float("music", -0.0f);
  store->set_float("odd", nan);
  EXPECT_TRUE(store->commit());
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[2], (std::map<std::string, std::string>{{"music", "-0"}}));
}

// A backend whose write and sync succeed or fail as the test says, counting the syncs.
class ScriptedBackend : public core::StoreBackend {
 public:
  ScriptedBackend(bool writes, bool syncs, int& synced) : writes_(writes), syncs_(syncs), synced_(synced) {}
  bool write(std::span<const core::StoreEntryView>, std::string& error) override {
    // The text set here must turn up in parentheses in the store's error line.
    if (!writes_) error = "disk full";
    return writes_;
  }
  bool sync(std::string& error) override {
    ++synced_;
    if (!syncs_) error = "no power";
    return syncs_;
  }
  std::string location() const override { return "scripted"; }

 private:
  bool writes_, syncs_;
  int& synced_;
};

// Flush succeeds only when the values are written and made durable; each failure is one error line.
TEST(ProgressStoreFlush, ReportsEitherFailureAndSyncsOnlyWhatWasWritten) {
  struct Case {
    bool writes, syncs;
    bool flushed;
    int synced;
    const char* error;  // null: none
  };
  // A failed write has to end the flush before the sync, hence the count of 0 in the second row.
  // In the third row the value was written and only the sync failed, so the message does not call
  // it unsaved.
  const Case cases[] = {
      {true, true, true, 1, nullptr},
      {false, true, false, 0,
       "progress store: could not save 1 values to scripted (disk full); they are kept in memory and saved "
       "later"},
      {true, false, false, 1, "progress store: could not make scripted durable (no power)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error ? c.error : "no failure");
    // The log and the counter are declared before the store and so outlive it, since closing the
    // store may still write, sync or log.
    platform::Log log;
    int synced = 0;
    auto store =
        ProgressStore::with_backend(std::make_unique<ScriptedBackend>(c.writes, c.syncs, synced), {}, &log);
    store->set_int("currency", 5);
    EXPECT_EQ(store->flush(), c.flushed);
    EXPECT_EQ(synced, c.synced);
    // The lines are gathered while the store is open, before closing it can try a failed write
    // again and change the picture.
    std::vector<std::string> errors;
    for (const auto& line : log.lines()) {
      if (line.level == platform::LogLevel::error) errors.push_back(line.text);
    }
    EXPECT_EQ(errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
  }
}

// What the store cannot save when it closes is lost: one error line says how many, after the line
// of the first failure that said they were kept for later.
TEST(ProgressStoreFlush, ValuesUnsavedWhenTheStoreClosesAreCountedAsLost) {
  platform::Log log;
  int synced = 0;
  {
    auto store =
        ProgressStore::with_backend(std::make_unique<ScriptedBackend>(false, true, synced), {}, &log);
    store->set_int("currency", 5);
    EXPECT_FALSE(store->commit());
    store->set_string("playername", "Ann");
    EXPECT_FALSE(store->commit());
  }
  std::vector<std::string> errors;
  for (const auto& line : log.lines()) errors.push_back(line.text);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "progress store: could not save 1 values to scripted (disk full); they are kept in "
                        "memory and saved later",
                        "progress store: 2 values could not be saved to scripted (disk full) and are lost"}));
}

TEST(ProgressStoreTrace, ObserverSeesEveryWrite) {
  auto store = ProgressStore::in_memory();
  std::vector<std::string> seen;
  store->set_write_observer([&](const std::string& key, const StoreValue& value) {
    seen.push_back(key + "=" + core::to_text(value));
  });
  store->set_int("currency", 115);
  // The same value again is still reported: the observer follows calls, whereas a commit skips
  // values that did not change.
  store->set_int("currency", 115);
  // This is the next float above 0.7f, so the text must keep enough digits to tell the two apart.
  store->set_float("sound", 0.70000005f);
  store->set_string("car1", "true");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"currency=115", "currency=115", "sound=0.70000005", "car1=true"}));
}

// Frames of writes: every key of frame n holds n, and the frame is committed before it is reported.
constexpr int kFrameKeys = 20;

// Twenty integers and one text carry the same number, so a frame that was saved only in part shows
// up as a mix of numbers.
void write_frame(ProgressStore& store, int frame) {
  for (int k = 0; k < kFrameKeys; ++k) store.set_int("k" + std::to_string(k), frame);
  store.set_string("note", "frame " + std::to_string(frame));
}

// Runs `child` in a forked process that reports each committed frame on a pipe, and returns the
// frames it reported. With `kill_after` frames reported the parent kills it; otherwise the child
// ends itself with SIGKILL.
std::vector<int> run_killed_child(const std::function<void(int report_fd)>& child, int kill_after = 0) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(fds[1]);
    _exit(3);  // the child is meant to die by SIGKILL
  }
  // The parent must close its copy of the writing end, or the read below would never see the end
  // of the pipe after the child has died.
  close(fds[1]);
  std::vector<int> frames;
  int frame = 0;
  // A number is far smaller than the size a pipe writes in one piece, so it arrives whole. The
  // loop goes on after the kill and drains what was still in the pipe, so the last entry is the
  // last frame reported and there may be more than kill_after of them.
  while (read(fds[0], &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame)) {
    frames.push_back(frame);
    // The size is at least 1 here, so the default of 0 never matches and the child is left to end
    // itself.
    if (static_cast<int>(frames.size()) == kill_after) kill(pid, SIGKILL);  // somewhere in a later frame
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The child's own exit codes, such as 5 for a failed commit, fail this check and can be read
  // from the status it prints.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
  return frames;
}

void report(int fd, int frame) {
  // The callers report a frame after its commit has succeeded, so each number in the pipe stands
  // for a frame that must survive.
  if (write(fd, &frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) _exit(4);
}

// All keys of one frame, and that frame.
int stored_frame(const ProgressStore& store) {
  // The first key sets the number that the others and the note must match. An empty store does not
  // slip through as frame 0, because its note would be empty and not "frame 0".
  const int frame = store.get_int("k0");
  for (int k = 1; k < kFrameKeys; ++k) EXPECT_EQ(store.get_int("k" + std::to_string(k)), frame) << "k" << k;
  EXPECT_EQ(store.get_string("note"), "frame " + std::to_string(frame));
  return frame;
}

TEST_F(StoreFileTest, KillAfterAnUncommittedFrameKeepsEveryCommittedFrame) {
  const auto frames = run_killed_child([&](int fd) {
    platform::Log log;
    // The store is opened inside the child because an SQLite connection must not be carried across
    // a fork.
    auto store = ProgressStore::open_file(db_, log);
    for (int frame = 1; frame <= 30; ++frame) {
      write_frame(*store, frame);
      if (!store->commit()) _exit(5);
      report(fd, frame);
    }
    write_frame(*store, 31);  // never committed
    // SIGKILL runs no destructors, so the save that normally happens when a store closes cannot
    // write frame 31.
    raise(SIGKILL);
  });
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), 30);
  auto store = open();
  EXPECT_EQ(stored_frame(*store), 30);
  EXPECT_TRUE(errors().empty());
}

TEST_F(StoreFileTest, KillAtAnyMomentLeavesOneWholeFrame) {
  const auto frames = run_killed_child(
      [&](int fd) {
        platform::Log log;
        auto store = ProgressStore::open_file(db_, log);
        // The loop has no end of its own; the parent's kill stops it, at a point that differs from
        // run to run.
        for (int frame = 1;; ++frame) {
          write_frame(*store, frame);
          if (!store->commit()) _exit(5);
          report(fd, frame);
        }
      },
      /*kill_after=*/200);
  ASSERT_GE(frames.size(), 200u);
  auto store = open();
  // The kill can also fall between a commit and its report. If 203 was the last number received,
  // the file may hold 203 or 204, and stored_frame has already made sure that it is not a mix of
  // both.
  const int frame = stored_frame(*store);
  // The frame being committed at the kill may or may not have made it; nothing else may be missing.
  EXPECT_TRUE(frame == frames.back() || frame == frames.back() + 1) << frame << " after " << frames.back();
  EXPECT_TRUE(errors().empty());
}

TEST_F(StoreFileTest, FailedWritesAreLoggedOnceAndSavedWhenTheDiskHasRoomAgain) {
  {
    auto store = open();
    store->set_int("currency", 100);
    ASSERT_TRUE(store->commit());
  }
  // The file size limit stands in for a full disk; it is set in a child so that this process keeps
  // writing freely.
  const pid_t pid = fork();
  if (pid == 0) {
    platform::Log log;
    auto store = ProgressStore::open_file(db_, log);
    // By default this signal ends a process that writes past its file size limit. Ignored, it lets
    // the write fail with an error, which the store then has to handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit original = limit;
    // Only the soft limit is lowered, so the process may raise it again later without privileges.
    // One text of 1 MiB is far more than these 64 KiB allow.
    limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(1 << 20, 'x');
    store->set_string("big", big);
    store->set_int("currency", 115);
    // Each check leaves with a code of its own, so the status seen by the parent tells which one
    // failed.
    if (store->commit()) _exit(10);
    store->set_int("currency", 130);
    if (store->commit()) _exit(11);
    int error_lines = 0;
    for (const auto& line : log.lines()) error_lines += line.level == platform::LogLevel::error;
    // Two commits have failed by now but a single error line is wanted, or a full disk would add a
    // line at every frame.
    if (error_lines != 1) _exit(12);
    if (store->get_string("big") != big || store->get_int("currency") != 130) _exit(13);
    // Leaving the screen or quitting cannot save them either, and says how many are unsaved.
    if (store->flush() || store->uncommitted() != 2 || store->save_error().empty()) _exit(15);
    setrlimit(RLIMIT_FSIZE, &original);
    // Nothing is set again after the limit is lifted, so this commit succeeds only if the store
    // kept both values from the failed attempts.
    if (!store->commit()) _exit(14);
    // _exit skips the store's destructor, so what the parent finds in the file was saved by the
    // commit just above.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto store = open();
  EXPECT_EQ(store->get_int("currency"), 130);
  EXPECT_EQ(store->get_string("big").size(), 1u << 20);
  EXPECT_TRUE(errors().empty());
}

// A database made by the store itself, large enough to span many pages.
void make_store_database(const fs::path& path) {
  platform::Log log;
  auto store = ProgressStore::open_file(path, log);
  // The values alone take 80000 bytes, well beyond the offsets that the damage cases overwrite.
  // The letter follows the key number, so key1 holds 200 times 'b'.
  for (int k = 0; k < 400; ++k) store->set_string("key" + std::to_string(k), std::string(200, 'a' + k % 26));
  store->commit();
}

struct DamagedCase {
  const char* name;
  std::function<void(const fs::path&)> make;
};

// GoogleTest finds this overload through the argument's type and prints the case by its name, not
// as raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* out) {
  *out << c.name;
}

const DamagedCase kDamagedCases[] = {
    {"garbage bytes",
     [](const fs::path& path) {
       std::string bytes;
       // The formula gives the same bytes on each run. They begin 0, 138, 25, so the text that
       // opens an SQLite file is not there.
       for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7919) % 251);
       write_bytes(path, bytes);
     }},
    {"truncated database",
     [](const fs::path& path) {
       make_store_database(path);
       // The cut leaves the header in place and takes away the later pages.
       fs::resize_file(path, fs::file_size(path) / 2);
     }},
    {"corrupted page",
     [](const fs::path& path) {
       make_store_database(path);
       std::string bytes = read_bytes(path);
       // With SQLite's default page size of 4096 this overwrites 192 bytes of the fourth page,
       // offsets 12296 to 12487. The pages before it stay intact, so a look at the header alone
       // would not notice.
       for (std::size_t i = 3 * 4096 + 8; i < 3 * 4096 + 200; ++i) bytes[i] = '\xff';
       write_bytes(path, bytes);
     }},
    {"value of the wrong type",
     [](const fs::path& path) {
       make_store_database(path);
       // Type 1 announces the bits of a float, but the row still holds 200 letters. The file is
       // sound as an SQLite database, so the conflict shows only when the rows themselves are
       // interpreted.
       sql(path, "UPDATE progress SET type = 1 WHERE key = 'key7'");
     }},
    {"another application's database with its write-ahead log",
     [](const fs::path& path) {
       // The table is created after the switch to write-ahead mode and the log is not checkpointed
       // at the close, so the row lives only in the -wal file. Moving the database without its log
       // would lose it.
       sql(path,
           "PRAGMA application_id = 305419896; PRAGMA journal_mode = WAL;"
           "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('ann', 3);",
           /*keep_wal=*/true);
     }},
    // No application id, no version and no tables, as a new file reads, but its header names a free
    // page far past its end: progress saved into it would be lost when the next start checks it.
    {"empty database with a broken free-page list",
     [](const fs::path& path) {
       // Dropping the table leaves a file with a real header and an empty schema.
       sql(path, "CREATE TABLE t (x); DROP TABLE t;");
       std::string bytes = read_bytes(path);
       // Header bytes 32 to 35 name the first free page and bytes 36 to 39 count the free pages,
       // both big-endian, so the list now claims to start at page 33554432. The explicit length is
       // needed because the text contains zero bytes.
       bytes.replace(32, 8, std::string("\x02\x00\x00\x00\x00\x00\x00\x01", 8));
       write_bytes(path, bytes);
     }},
    {"database with a foreign schema",
     [](const fs::path& path) {
       // No application id is set in this one, so it is the table that tells it from a new
       // database.
       sql(path, "CREATE TABLE prefs (k TEXT, v TEXT); INSERT INTO prefs VALUES ('a', 'b');");
     }},
};

// The empty suffix stands for the database file itself, so one loop covers it together with its
// companions.
const char* const kCompanions[] = {"", "-wal", "-shm", "-journal"};

class DamagedFileTest : public StoreFileTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, IsReportedSetAsideAndReplacedByAnEmptyStore) {
  GetParam().make(db_);
  std::map<std::string, std::string> before;  // companion suffix -> bytes
  for (const char* suffix : kCompanions) {
    // The bytes are taken before the store sees the file, since opening a database can change or
    // remove its companions.
    if (fs::exists(with_suffix(db_, suffix))) before[suffix] = read_bytes(with_suffix(db_, suffix));
  }
  // A case that made no file would leave the comparison loop below with nothing to compare.
  ASSERT_FALSE(before.empty());

  auto store = open();
  const fs::path aside = with_suffix(db_, ".damaged-1");
  const auto lines = errors();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(db_.string()), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(aside.string()), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0], "progress store: " + store->notice());
  EXPECT_NE(store->notice().find("progress starts afresh"), std::string::npos);
  EXPECT_EQ(store->saving(), ProgressStore::Saving::to_file);
  for (const auto& [suffix, bytes] : before) {
    // The suffix goes after the new name, giving progress.db.damaged-1-wal, because SQLite looks
    // for the log under the database's full name plus -wal.
    EXPECT_TRUE(fs::exists(with_suffix(aside, suffix))) << suffix << " was not moved along";
    // The shared-memory index is rebuilt by every reader; the database and its journals must not change.
    if (suffix != "-shm") {
      EXPECT_TRUE(read_bytes(with_suffix(aside, suffix)) == bytes) << suffix << " changed";
    }
  }
  EXPECT_TRUE(store->entries().empty());

  // The replacement has to be a working database: a value is saved, the store closed and the file
  // opened again without a single log line. The log is cleared first so that the damage report
  // does not count.
  store->set_int("currency", 100);
  EXPECT_TRUE(store->commit());
  store.reset();
  log_.clear();
  EXPECT_EQ(open()->get_int("currency"), 100);
  EXPECT_TRUE(log_.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest, ::testing::ValuesIn(kDamagedCases), test_names::printed);

TEST_F(StoreFileTest, SecondDamagedFileNeverReplacesTheFirst) {
  write_bytes(db_, "first damaged file");
  // The store returned here is destroyed at once, which frees the path for the next damaged file.
  open();
  write_bytes(db_, "second damaged file");
  write_bytes(with_suffix(db_, ".damaged-2-journal"), "someone else's file");  // takes the name -2
  open();
  EXPECT_EQ(read_bytes(with_suffix(db_, ".damaged-1")), "first damaged file");
  // One taken companion name rules out the whole number. A database moved to -2 would sit beside a
  // foreign -journal file, which SQLite could take for its own, so the store goes on to -3.
  EXPECT_EQ(read_bytes(with_suffix(db_, ".damaged-3")), "second damaged file");
  EXPECT_EQ(read_bytes(with_suffix(db_, ".damaged-2-journal")), "someone else's file");
  EXPECT_EQ(errors().size(), 2u);
}

TEST_F(StoreFileTest, DatabaseLockedByAnotherProcessIsLeftAlone) {
  make_store_database(db_);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
  // An exclusive lock of this kind shuts out readers too, so the store cannot see whether the
  // content is sound and must not treat it as damaged.
  ASSERT_EQ(
      sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
      SQLITE_OK);
  auto store = open();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  EXPECT_EQ(errors().size(), 1u);
  EXPECT_FALSE(fs::exists(with_suffix(db_, ".damaged-1")));
  store->set_int("currency", 5);  // kept in memory for the run
  // The commit reports success although the file gets nothing, because memory is all this store
  // has to save to for the run.
  EXPECT_TRUE(store->commit());
  EXPECT_EQ(store->get_int("currency"), 5);
  store.reset();
  // key1 still reads as its 200 letters, so the locked database was neither replaced nor emptied.
  EXPECT_EQ(open()->get_string("key1"), std::string(200, 'b'));
}

// What cannot be a progress database is never opened, moved, replaced or made: the store says so
// and keeps progress in memory for the run.
TEST_F(StoreFileTest, WhatIsNotADatabaseFileIsLeftAsItIsAndSaid) {
  struct Case {
    const char* what;
    fs::path path;
    std::function<void(const fs::path&)> make;
    fs::file_type left;  // what is at the path afterwards
    const char* said;
  };
  // The kind of file has to be looked at before it is opened, since opening a pipe can block until
  // something opens its other end. In the last row only the start of the message is fixed.
  const Case cases[] = {
      {"a directory", dir_ / "dir.db", [](const fs::path& p) { fs::create_directory(p); },
       fs::file_type::directory, "is a directory"},
      {"a pipe", dir_ / "pipe.db", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       fs::file_type::fifo, "is a device, a pipe or another special file"},
      {"a directory that does not exist", dir_ / "missing" / "progress.db", [](const fs::path&) {},
       fs::file_type::not_found,
       "cannot be opened (unable to open database file: No such file or directory)"},
      {"a place under a regular file", dir_ / "file" / "progress.db",
       [&](const fs::path&) { write_bytes(dir_ / "file", ""); }, fs::file_type::not_found, "cannot be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    c.make(c.path);
    auto store = ProgressStore::open_file(c.path, log_);
    EXPECT_EQ(store->saving(), ProgressStore::Saving::nowhere);
    EXPECT_NE(store->notice().find(c.path.string() + " " + c.said), std::string::npos) << store->notice();
    EXPECT_NE(store->notice().find("kept in memory for this run and will not be saved"), std::string::npos);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "progress store: " + store->notice());
    // symlink_status looks at the path itself without opening it or following a link, so the check
    // cannot hang on the pipe.
    EXPECT_EQ(fs::symlink_status(c.path).type(), c.left);
    EXPECT_FALSE(fs::exists(fs::symlink_status(with_suffix(c.path, ".damaged-1"))));
    store->set_int("currency", 5);
    EXPECT_TRUE(store->commit());
    EXPECT_EQ(store->get_int("currency"), 5);
  }
  // The store does not create the missing parent directory of a path it is given.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Runs `body` in a child process under an unprivileged user (nobody, when this process is root) and
// returns its exit status; nullopt when privileges cannot be dropped.
std::optional<int> run_unprivileged(const std::function<int()>& body) {
  // This code must differ from those the bodies return, here 0 and 10 to 14, or a failure would be
  // taken for a skip.
  constexpr int kCannotDrop = 77;
  const pid_t pid = fork();
  if (pid == 0) {
    // The order matters: groups first, then the group id and the user id last, because after
    // giving up the user id the process may no longer change the other two.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(kCannotDrop);
    }
    if (geteuid() == 0) _exit(kCannotDrop);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives a number above 128, 137 for SIGKILL for example, so a crash is
  // neither a pass nor a skip.
  if (!WIFEXITED(status)) return 128 + WTERMSIG(status);
  if (WEXITSTATUS(status) == kCannotDrop) return std::nullopt;
  return WEXITSTATUS(status);
}

// A sound database this user may read but not write is loaded and never written; one this user
// cannot read is left alone. Neither is damaged.
TEST_F(StoreFileTest, ADatabaseThisUserCannotWriteOrReadIsNeverMoved) {
  struct Case {
    const char* what;
    fs::perms directory, file;
    ProgressStore::Saving saving;
    int currency;  // what the store reads
    const char* said;
  };
  // The first two rows stop writing in different ways: either no file can be created beside the
  // database or the database itself refuses. Mode 0 stops reading as well, so the currency reads
  // as the neutral 0.
  const Case cases[] = {
      {"in a read-only directory", fs::perms(0755), fs::perms(0644), ProgressStore::Saving::read_only, 100,
       "changes will not be saved"},
      {"write-protected", fs::perms(0777), fs::perms(0444), ProgressStore::Saving::read_only, 100,
       "changes will not be saved"},
      {"unreadable", fs::perms(0777), fs::perms(0), ProgressStore::Saving::nowhere, 0,
       "kept in memory for this run and will not be saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one path, so each has to start from an empty directory.
    fs::remove_all(dir_ / "data");
    const fs::path data = dir_ / "data";
    fs::create_directory(data);
    const fs::path db = data / "progress.db";
    {
      platform::Log log;
      auto store = ProgressStore::open_file(db, log);
      store->set_int("currency", 100);
      // A flush and not just a commit, so that the value is in the database file itself, whose
      // bytes are compared later.
      ASSERT_TRUE(store->flush());
    }
    const std::string bytes = read_bytes(db);
    // mkdtemp makes the directory for its owner alone, so without this the other user could not
    // even reach the database and each row would end the same way.
    fs::permissions(dir_, fs::perms(0755));
    fs::permissions(db, c.file);
    fs::permissions(data, c.directory);
    const std::optional<int> status = run_unprivileged([&] {
      platform::Log log;
      auto store = ProgressStore::open_file(db, log);
      if (store->saving() != c.saving) return 10;
      if (store->get_int("currency") != c.currency) return 11;
      if (store->notice().find(db.string()) == std::string::npos) return 12;
      if (store->notice().find(c.said) == std::string::npos) return 13;
      store->set_int("currency", 150);
      // flush returns true here although nothing can be saved; the parent then confirms that the
      // file still holds 100 and not 150.
      if (!store->flush() || store->get_int("currency") != 150) return 14;
      return 0;
    });
    // The modes are put back before the skip below, which leaves the test at once; later reads and
    // the final removal depend on them.
    fs::permissions(data, fs::perms(0755));
    fs::permissions(db, fs::perms(0644));
    if (!status) GTEST_SKIP() << "privileges cannot be dropped here";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(read_bytes(db), bytes);
    EXPECT_EQ(int_in_file(db, "currency"), 100);
    EXPECT_FALSE(fs::exists(with_suffix(db, ".damaged-1")));
  }
}

// A write-protected database opened read-only leaves nothing beside it, and what another program's
// read-only open left there (a log and an index as write-protected as the database was) is mended
// before the next writable open writes: once the file may be written again, nothing is lost.
TEST_F(StoreFileTest, AReadOnlyOpenNeverKeepsTheNextWritableOneFromSaving) {
  for (const bool left_by_another_program : {false, true}) {
    SCOPED_TRACE(left_by_another_program ? "a log and an index left by another program" : "the store's own");
    const fs::path data = dir_ / (left_by_another_program ? "other" : "own");
    fs::create_directory(data);
    const fs::path db = data / "progress.db";
    {
      platform::Log log;
      auto store = ProgressStore::open_file(db, log);
      store->set_int("currency", 100);
      ASSERT_TRUE(store->flush());
    }
    fs::permissions(dir_, fs::perms(0755));
    fs::permissions(data, fs::perms(0777));
    fs::permissions(db, fs::perms(0444));
    const std::optional<int> read_only = run_unprivileged([&] {
      if (left_by_another_program) {
        sqlite3* other = nullptr;
        if (sqlite3_open_v2(db.c_str(), &other, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 20;
        const int rc = sqlite3_exec(other, "SELECT count(*) FROM progress", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        return rc == SQLITE_OK ? 0 : 21;
      }
      platform::Log log;
      auto store = ProgressStore::open_file(db, log);
      if (store->saving() != ProgressStore::Saving::read_only || store->get_int("currency") != 100) return 10;
      store->set_int("currency", 120);
      return 0;
    });
    if (!read_only) GTEST_SKIP() << "privileges cannot be dropped here";
    ASSERT_EQ(*read_only, 0);
    EXPECT_EQ(fs::exists(with_suffix(db, "-wal")), left_by_another_program);
    EXPECT_EQ(fs::exists(with_suffix(db, "-shm")), left_by_another_program);

    fs::permissions(db, fs::perms(0666));
    const std::optional<int> writable = run_unprivileged([&] {
      platform::Log log;
      auto store = ProgressStore::open_file(db, log);
      if (store->saving() != ProgressStore::Saving::to_file || !store->notice().empty()) return 10;
      store->set_int("currency", 150);
      if (!store->commit()) return 11;
      return store->flush() ? 0 : 12;
    });
    ASSERT_TRUE(writable);
    EXPECT_EQ(*writable, 0);
    EXPECT_EQ(int_in_file(db, "currency"), 150);
  }
}

// At a frame's end a write gives up at once when another process holds the write lock; when the app
// leaves the screen or quits it waits a bounded time, and what still cannot be saved is counted.
TEST_F(StoreFileTest, AWriteLockHeldAtQuitIsWaitedForABoundedTime) {
  auto store = open();
  store->set_int("currency", 100);
  ASSERT_TRUE(store->commit());

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
  // This takes the write lock and still lets others read, so the store fails at writing and not at
  // reading.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->set_int("currency", 150);
  store->set_string("playername", "Ann");
  EXPECT_FALSE(store->commit());
  EXPECT_FALSE(store->flush());
  // Two keys are waiting, and trying twice does not count them twice.
  EXPECT_EQ(store->uncommitted(), 2u);
  EXPECT_NE(store->save_error().find("locked"), std::string::npos) << store->save_error();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // The values were not set again: they survived both failures, and the success also clears the
  // stored error.
  EXPECT_TRUE(store->flush());
  EXPECT_EQ(store->uncommitted(), 0u);
  EXPECT_TRUE(store->save_error().empty());
  EXPECT_EQ(int_in_file(db_, "currency"), 150);
}

TEST_F(StoreFileTest, AtQuitAWriteOutlastsAShortLock) {
  auto store = open();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    sqlite3* other = nullptr;
    if (sqlite3_open(db_.c_str(), &other) != SQLITE_OK) _exit(1);
    if (sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(2);
    const char held = 1;
    if (write(fds[1], &held, 1) != 1) _exit(3);
    // The lock is held for half a second, so the flush in the parent has to be willing to wait
    // longer than that.
    usleep(500 * 1000);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    _exit(0);
  }
  char held = 0;
  // This blocks until the child holds the lock. Without it the commit below could get in first and
  // succeed.
  ASSERT_EQ(read(fds[0], &held, 1), 1);
  store->set_int("currency", 150);
  EXPECT_FALSE(store->commit());  // the frame's end does not wait for the lock
  EXPECT_TRUE(store->flush());    // quitting does
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(int_in_file(db_, "currency"), 150);
}

TEST(ProgressStorePath, DataDirectoryFromTheEnvironment) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // An absolute XDG_DATA_HOME wins. When it is unset, empty or relative, .local/share under HOME
  // is used, and with neither variable the path is empty.
  const Case cases[] = {
      {"/data/xdg", "/home/ann", "/data/xdg/drive/progress.db"},
      {nullptr, "/home/ann", "/home/ann/.local/share/drive/progress.db"},
      {"relative/dir", "/home/ann", "/home/ann/.local/share/drive/progress.db"},
      {"", "/home/ann", "/home/ann/.local/share/drive/progress.db"},
      {nullptr, nullptr, ""},
  };
  const char* saved_xdg = std::getenv("XDG_DATA_HOME");
  const char* saved_home = std::getenv("HOME");
  // The values are copied because setenv and unsetenv may invalidate the pointers that getenv
  // returned.
  const std::optional<std::string> xdg_before =
      saved_xdg ? std::optional<std::string>(saved_xdg) : std::nullopt;
  const std::optional<std::string> home_before =
      saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
  auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
  for (const Case& c : cases) {
    put("XDG_DATA_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(core::default_store_path(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
  }
  // The environment belongs to the whole process, so it is put back for the tests that run later,
  // including the case where a variable was not set at all.
  put("XDG_DATA_HOME", xdg_before ? xdg_before->c_str() : nullptr);
  put("HOME", home_before ? home_before->c_str() : nullptr);
}

TEST(StoreKeys, CoinsSaturateWithinThe32BitRange) {
  constexpr int kMax = std::numeric_limits<std::int32_t>::max();
  constexpr long long kHuge = std::numeric_limits<long long>::max();
  struct Case {
    int balance;
    long long delta;
    int expected;
  };
  // The range is 0 to 2147483647 at both ends: 100 - 101 gives 0, and ten below the maximum plus
  // 15 gives the maximum. With the largest 64-bit delta the plain sum of a positive balance would
  // overflow even in 64 bits, so the limit has to be applied without forming it. A balance already
  // below zero counts as it is: -20 + 10 is -10, which gives 0.
  const Case cases[] = {
      {100, 15, 115},
      {100, 699, 799},
      {100, -100, 0},
      {100, -101, 0},
      {0, -1, 0},
      {kMax - 10, 15, kMax},
      {kMax, 1, kMax},
      {kMax, kHuge, kMax},
      {0, -kHuge - 1, 0},
      {-20, 10, 0},
      {std::numeric_limits<int>::min(), kHuge, kMax},
      {5, 0, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::keys::add_coins(c.balance, c.delta), c.expected) << c.balance << " + " << c.delta;
  }
}

TEST(StoreKeys, GarageCategoriesAndOwnershipKeys) {
  using core::keys::GarageCategory;
  const std::pair<int, const char*> categories[] = {{1, "bike"}, {2, "airplane"}, {3, "car"}, {4, "truck"}};
  for (const auto& [number, word] : categories) {
    const auto category = core::keys::garage_category(number);
    // A fatal check, because the next line dereferences the result.
    ASSERT_TRUE(category) << number;
    EXPECT_EQ(core::keys::category_word(*category), word);
  }
  // Categories are numbered from 1, so 0 and 5 are the nearest values outside.
  EXPECT_FALSE(core::keys::garage_category(0));
  EXPECT_FALSE(core::keys::garage_category(5));
  // Item numbers start at 0 and follow the word without a separator. The category and the plain
  // word are two ways to build the same kind of key.
  EXPECT_EQ(core::keys::ownership(GarageCategory::airplane, 0), "airplane0");
  EXPECT_EQ(core::keys::ownership(GarageCategory::car, 5), "car5");
  EXPECT_EQ(core::keys::ownership("truck", 12), "truck12");
}

}  // namespace
