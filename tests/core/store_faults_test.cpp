// The progress store under a failing disk and under power cuts, through the VFS of store_vfs.h.
//
// A session plays what the game does to its store: it opens the database, writes values frame by
// frame and commits each frame, goes to the background (a flush) half way, quits (a flush, and one
// more try when values are still unsaved), and starts again. The same session is played
//
// - once for every call the store makes to the disk, that call failing (StoreFaults): once, or from
//   then until the run ends, with each result a failing disk gives for that kind of call. Whatever
//   fails, the game reads what it wrote, a failed commit is one error line that says how many values
//   wait, everything waiting is saved once the fault has cleared, a run that could not open its
//   database says that nothing of it is saved and leaves the file as it was, the next run loads what
//   the last saved, no sound file is ever set aside as damaged, and the file passes SQLite's full
//   integrity check after every run;
// - once recorded, then cut at every moment (StorePowerCut): right before each sync with everything
//   unsynced lost, and in the middle of each write, torn at every sector boundary, with the earlier
//   unsynced writes lost or kept. The database opens without a fault, passes the integrity check and
//   holds the values of one commit, no older than the last flush that had returned.
//
// CI plays a short session (two runs of four frames) and tears each write at its ends and in its
// middle. DRIVE_STORE_SWEEP=full plays a longer one (three runs of ten frames, the large text of 100 kB)
// and tears each write at every sector.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "core/progress_store.h"
#include "store_vfs.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using core::ProgressStore;
using core::StoreValue;
using store_vfs::Call;
using store_vfs::Failure;
using Entries = std::vector<std::pair<std::string, StoreValue>>;

bool full_sweep() {
  const char* sweep = std::getenv("DRIVE_STORE_SWEEP");
  return sweep && std::string(sweep) == "full";
}

struct Plan {
  bool existing = false;  // the database holds an earlier run's progress when the session starts
  int runs = 2;
  int frames = 4;  // per run; the app goes to the background after half of them
  int big = 6000;  // bytes of a text rewritten every other frame, over several pages
};

Plan plan_for(bool existing) {
  Plan plan;
  plan.existing = existing;
  if (full_sweep()) {
    plan.runs = 3;
    plan.frames = 10;
    plan.big = 100 * 1000;
  }
  return plan;
}

std::string text(const StoreValue& value) {
  const char* type = std::holds_alternative<std::int32_t>(value) ? "int "
                     : std::holds_alternative<float>(value)      ? "float "
                                                                 : "string ";
  if (const auto* f = std::get_if<float>(&value))
    return type + std::to_string(std::bit_cast<std::uint32_t>(*f));
  return type + core::to_text(value);
}

// Equal keys holding equal values of equal types, floats bit for bit.
bool same(const Entries& a, const Entries& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || text(a[i].second) != text(b[i].second)) return false;
  }
  return true;
}

std::string describe(const Entries& entries) {
  std::string out = std::to_string(entries.size()) + " keys";
  for (const auto& [key, value] : entries) {
    if (key == "currency" || key == "playername") out += ", " + key + " = " + core::to_text(value);
  }
  return out;
}

// The store's bounds on waiting for a lock: at a frame's end, and when the app leaves the screen.
constexpr long long kFrameLockWaitMs = 10;
constexpr long long kExitLockWaitMs = 2000;

// What one frame of run `run` writes.
void write_frame(ProgressStore& store, const Plan& plan, int run, int frame) {
  const int n = run * 100 + frame;
  store.set_int("currency", n);
  store.set_float("sound", static_cast<float>(frame) / 16.0f);
  store.set_string("playername", "run " + std::to_string(run) + " frame " + std::to_string(frame));
  store.set_int("k" + std::to_string(n), n);
  store.set_string("firstitmegame", "1");  // the same value each time: nothing to save after the first
  if (frame % 2 == 1)
    store.set_string("big", std::string(static_cast<std::size_t>(plan.big), static_cast<char>('a' + n % 26)));
}

// The database's values read through a fresh connection of the default VFS, from a copy so that the
// reading leaves the session's files as they are; empty with `problem` set when it is not sound.
Entries file_values(const fs::path& db, const fs::path& scratch, std::string& problem) {
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch);
  for (const char* suffix : {"", "-wal"}) {
    const fs::path from = db.string() + suffix;
    if (fs::exists(from)) fs::copy_file(from, scratch / (db.filename().string() + suffix));
  }
  const fs::path copy = scratch / db.filename();
  if (!fs::exists(copy)) return {};
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    problem = "cannot be opened";
    sqlite3_close(raw);
    return {};
  }
  sqlite3_stmt* check = nullptr;
  std::string verdict;
  sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &check, nullptr);
  while (sqlite3_step(check) == SQLITE_ROW)
    verdict += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
  sqlite3_finalize(check);
  sqlite3_close(raw);
  if (verdict != "ok") {
    problem = "integrity check: " + verdict;
    return {};
  }
  platform::Log log;
  auto store = ProgressStore::open_file(copy, log);
  if (!store->notice().empty()) problem = store->notice();
  return store->entries();
}

std::vector<std::string> error_lines(const platform::Log& log) {
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) {
    if (line.level == platform::LogLevel::error) lines.push_back(line.text);
  }
  return lines;
}

// A database of an earlier run, made without the test VFS.
void make_existing(const fs::path& db, const Plan& plan) {
  platform::Log log;
  auto store = ProgressStore::open_file(db, log);
  store->set_int("currency", 450);
  store->set_string("playername", "Ann");
  store->set_float("sound", 0.8f);
  store->set_string("big", std::string(static_cast<std::size_t>(plan.big), 'z'));
  store->flush();
}

bool set_aside_anything(const fs::path& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().find(".damaged-") != std::string::npos) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// I/O faults

struct FaultCase {
  bool existing;
  Call call;
  Failure failure;
  bool sticky;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << store_vfs::name(c.call) << " " << store_vfs::name(c.failure)
       << (c.sticky ? " until cleared" : " once") << (c.existing ? ", existing progress" : ", fresh file");
}

// Plays the session with `fault` armed; what went wrong, or nothing.
std::vector<std::string> play_with_fault(const Plan& plan, const store_vfs::Fault& fault, const fs::path& dir,
                                         const fs::path& seed) {
  std::vector<std::string> wrong;
  auto expect = [&](bool held, const std::string& what) {
    if (!held) wrong.push_back(what);
  };
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const fs::path db = dir / "progress.db";
  if (plan.existing) fs::copy_file(seed, db);
  std::string problem;
  Entries in_file = plan.existing ? file_values(db, dir / "check", problem) : Entries{};

  store_vfs::arm(fault);
  for (int run = 1; run <= plan.runs; ++run) {
    const std::string at = "run " + std::to_string(run) + ": ";
    platform::Log log;
    {
      const long long slept_before_open = store_vfs::slept_us();
      auto store = ProgressStore::open_file(db, log, {store_vfs::kName});
      // At most four tries to open, each waiting a second at most for a lock.
      const long long slept_opening = store_vfs::slept_us() - slept_before_open;
      expect(slept_opening <= 4'000'000,
             at + "the open waited " + std::to_string(slept_opening) + " us for locks");
      const bool saving = store->saving() == ProgressStore::Saving::to_file;
      if (saving) {
        // A fault that lasts puts the open off to the commits; one failed call is over by the next.
        const bool put_off = store->notice().find("as soon as it opens") != std::string::npos;
        expect(store->notice().empty() || (put_off && fault.sticky),
               at + "opened with the notice \"" + store->notice() + "\"");
        expect(same(store->entries(), in_file),
               at + "loaded " + describe(store->entries()) + ", the file holds " + describe(in_file));
      } else {
        expect(store->notice().find("will not be saved") != std::string::npos,
               at + "saves nothing without saying so: \"" + store->notice() + "\"");
        // One failed call is over by the next: the store tries again before it gives up the run.
        expect(fault.sticky, at + "one failed call kept the run from saving: " + store->notice());
      }
      const Entries loaded = store->entries();
      std::map<std::string, StoreValue> memory(loaded.begin(), loaded.end());
      bool failing = false;
      std::size_t said = 0;  // error lines seen so far
      // One frame's end, or the app leaving the screen: after a failure that began a run of them,
      // exactly one new error line, with the number of values that wait.
      auto save = [&](bool flush, const std::string& when) {
        const std::size_t waiting = store->uncommitted();
        const long long slept_before = store_vfs::slept_us();
        const bool ok = flush ? store->flush() : store->commit();
        // Whatever fails, a frame's end waits no more than its bound for a lock, and a flush no more
        // than its own (for the write) and a frame's (for the checkpoint).
        const long long slept = store_vfs::slept_us() - slept_before;
        const long long bound =
            flush ? 1000LL * (kExitLockWaitMs + kFrameLockWaitMs) : 1000LL * kFrameLockWaitMs;
        expect(slept <= bound, at + when + ": waited " + std::to_string(slept) + " us for locks");
        const bool saved = store->uncommitted() == 0;
        const auto lines = error_lines(log);
        std::vector<std::string> fresh(lines.begin() + static_cast<long>(said), lines.end());
        said = lines.size();
        std::size_t counted = 0;
        for (const std::string& line : fresh) {
          counted += line.find("could not save " + std::to_string(waiting) + " values") != std::string::npos;
        }
        if (!saved && !failing)
          expect(counted == 1, at + when + ": " + std::to_string(waiting) + " values unsaved and " +
                                   std::to_string(counted) + " lines that say so");
        if (failing || saved) expect(counted == 0, at + when + ": a second line for one run of failures");
        if (!flush) expect(ok == saved, at + when + ": commit said " + (ok ? "saved" : "not saved"));
        failing = !saved;
        for (const auto& [key, value] : memory) {
          const bool holds = std::holds_alternative<std::string>(value)
                                 ? store->get_string(key) == std::get<std::string>(value)
                             : std::holds_alternative<float>(value)
                                 ? std::bit_cast<std::uint32_t>(store->get_float(key)) ==
                                       std::bit_cast<std::uint32_t>(std::get<float>(value))
                                 : store->get_int(key) == std::get<std::int32_t>(value);
          if (!holds) return expect(false, at + when + ": \"" + key + "\" no longer reads what was written");
        }
      };
      for (int frame = 1; frame <= plan.frames; ++frame) {
        write_frame(*store, plan, run, frame);
        for (const auto& [key, value] : store->entries()) memory.insert_or_assign(key, value);
        const std::string when = "frame " + std::to_string(frame);
        save(false, when);
        if (frame == plan.frames / 2) save(true, when + ", background");
      }
      save(true, "quit");
      // The fault clears: whatever waits is saved by the one more try at the end.
      const bool cleared = store_vfs::injected() > 0;
      if (cleared) store_vfs::clear();
      bool durable = store->flush();
      // A fault that had not come yet comes in that flush: it clears for one more.
      if (!cleared && store_vfs::injected() > 0) {
        store_vfs::clear();
        durable = store->flush();
      }
      if (saving) {
        expect(store->uncommitted() == 0, at + std::to_string(store->uncommitted()) +
                                              " values unsaved once the fault cleared (" +
                                              store->save_error() + ")");
        // And safe from a power cut: no lock the fault left behind blocks the checkpoint.
        expect(durable, at + "not durable once the fault cleared (" + store->durability_error() + ")");
      }
      const Entries final = store->entries();
      store.reset();
      problem.clear();
      const Entries now = file_values(db, dir / "check", problem);
      expect(problem.empty(), at + "the file " + problem);
      const Entries& want = saving ? final : in_file;
      expect(same(now, want), at + "the file holds " + describe(now) + ", not " + describe(want));
      in_file = now;
    }
    expect(!set_aside_anything(dir), at + "a file was set aside as damaged");
    if (!wrong.empty()) break;
  }
  expect(store_vfs::injected() > 0, "no call failed");
  store_vfs::clear();
  return wrong;
}

class StoreFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StoreFaults, EveryCallFailingIsSurvived) {
  const FaultCase& c = GetParam();
  const Plan plan = plan_for(c.existing);
  TempDir temp("store-faults");
  const fs::path seed = temp.path() / "seed.db";
  if (plan.existing) make_existing(seed, plan);

  // The calls of a session with nothing failing.
  play_with_fault(plan, {c.call, c.failure, 0, false}, temp.path() / "clean", seed);
  const long calls = store_vfs::count(c.call);
  ASSERT_GT(calls, 0) << "the session makes no " << store_vfs::name(c.call) << " call";

  long survived = 0;
  for (long n = 1; n <= calls; ++n) {
    const auto wrong = play_with_fault(plan, {c.call, c.failure, n, c.sticky}, temp.path() / "run", seed);
    survived += wrong.empty();
    for (const std::string& what : wrong)
      ADD_FAILURE() << "call " << n << " of " << calls << " failing: " << what;
  }
  std::cout << "fault points: " << ::testing::PrintToString(c) << ": " << calls << " tried, " << survived
            << " survived\n";
}

std::vector<FaultCase> fault_cases() {
  const std::pair<Call, Failure> kinds[] = {
      {Call::open, Failure::cannot_open},    {Call::open, Failure::io_error},
      {Call::open, Failure::read_only_open}, {Call::read, Failure::io_error},
      {Call::read, Failure::corrupt_fs},     {Call::write, Failure::io_error},
      {Call::write, Failure::disk_full},     {Call::truncate, Failure::io_error},
      {Call::sync, Failure::io_error},       {Call::lock, Failure::io_error},
      {Call::lock, Failure::busy},           {Call::unlock, Failure::io_error},
      {Call::file_size, Failure::io_error},  {Call::access, Failure::io_error},
      {Call::remove, Failure::io_error},
  };
  std::vector<FaultCase> cases;
  for (const bool existing : {false, true}) {
    for (const auto& [call, failure] : kinds) {
      for (const bool sticky : {false, true}) cases.push_back({existing, call, failure, sticky});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Calls, StoreFaults, ::testing::ValuesIn(fault_cases()), test_names::printed);

// An open that a lasting fault spoils is put off, not given up: the values wait in memory, the
// commits try to open the file again, and once it opens everything waiting is saved, over what the
// file held (loaded first when there was anything to load).
TEST(StoreOpenPutOff, AFaultThatOutlastsTheOpenIsSavedPastOnceItClears) {
  struct Case {
    const char* what;
    bool existing;
    store_vfs::Fault fault;
    const char* said;
  };
  const Case cases[] = {
      {"a new file that cannot be opened",
       false,
       {Call::open, Failure::io_error, 1, true},
       "progress is kept in memory and saved to it as soon as it opens"},
      {"a new file whose first page cannot be written",
       false,
       {Call::write, Failure::io_error, 1, true},
       "progress is kept in memory and saved to it as soon as it opens"},
      {"existing progress that cannot be locked",
       true,
       {Call::lock, Failure::io_error, 1, true},
       "its progress is loaded, and changes are kept in memory and saved to it as soon as it opens for "
       "writing"},
      {"existing progress opened read-only by the file system",
       true,
       {Call::open, Failure::read_only_open, 1, true},
       "its progress is loaded, and changes are kept in memory and saved to it as soon as it opens for "
       "writing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp("store-put-off");
    const fs::path db = temp.path() / "progress.db";
    Plan plan;
    plan.big = 10;
    if (c.existing) make_existing(db, plan);
    platform::Log log;
    store_vfs::arm(c.fault);
    auto store = ProgressStore::open_file(db, log, {store_vfs::kName});
    EXPECT_EQ(store->saving(), ProgressStore::Saving::to_file);
    EXPECT_NE(store->notice().find(db.string() + " cannot be "), std::string::npos) << store->notice();
    EXPECT_NE(store->notice().find(c.said), std::string::npos) << store->notice();
    EXPECT_EQ(store->get_int("currency"), c.existing ? 450 : 0);
    store->set_int("coins", 7);
    EXPECT_FALSE(store->commit());
    store->set_int("coins", 8);
    EXPECT_FALSE(store->commit());
    EXPECT_EQ(store->uncommitted(), 1u);
    store_vfs::clear();
    EXPECT_TRUE(store->commit()) << store->save_error();
    store.reset();
    std::string problem;
    const Entries saved = file_values(db, temp.path() / "check", problem);
    EXPECT_EQ(problem, "");
    const std::map<std::string, StoreValue> values(saved.begin(), saved.end());
    EXPECT_EQ(text(values.at("coins")), "int 8");
    EXPECT_EQ(values.count("currency"), c.existing ? 1u : 0u);
    EXPECT_FALSE(set_aside_anything(temp.path()));
    const std::vector<std::string> errors = error_lines(log);
    ASSERT_EQ(errors.size(), 2u);  // the notice, and the first commit that failed
    EXPECT_NE(errors[1].find("could not save 1 values"), std::string::npos) << errors[1];
  }
}

// ---------------------------------------------------------------------------------------------
// Power cuts

// Marks in the recording: a commit of snapshot k begins (2k), a flush returned with snapshot k
// durable (2k + 1).
int begins(int snapshot) {
  return 2 * snapshot;
}
int durable(int snapshot) {
  return 2 * snapshot + 1;
}

struct Session {
  std::vector<Entries> snapshots;  // what the file holds after each commit; [0] before the session
  store_vfs::Recording recording;
};

// Plays the session through the recording VFS: every commit's values and every change to the files.
Session record_session(const Plan& plan, const fs::path& dir) {
  Session session;
  const fs::path db = dir / "progress.db";
  std::string problem;
  session.snapshots.push_back(plan.existing ? file_values(db, dir.parent_path() / "check", problem)
                                            : Entries{});
  store_vfs::arm({});
  store_vfs::start_recording(dir);
  for (int run = 1; run <= plan.runs; ++run) {
    platform::Log log;
    auto store = ProgressStore::open_file(db, log, {store_vfs::kName});
    auto save = [&](bool flush) {
      if (store->uncommitted() > 0) {
        session.snapshots.push_back(store->entries());
        store_vfs::mark(begins(static_cast<int>(session.snapshots.size() - 1)));
      }
      const bool ok = flush ? store->flush() : store->commit();
      EXPECT_TRUE(ok) << "a session without faults failed to save";
      if (ok && flush) store_vfs::mark(durable(static_cast<int>(session.snapshots.size() - 1)));
    };
    for (int frame = 1; frame <= plan.frames; ++frame) {
      write_frame(*store, plan, run, frame);
      save(false);
      if (frame == plan.frames / 2) save(true);
    }
    save(true);
    EXPECT_TRUE(error_lines(log).empty());
  }
  session.recording = store_vfs::stop_recording();
  return session;
}

struct CutTally {
  long cuts = 0, synced_cuts = 0, torn_cuts = 0;
  long corrupt = 0, older_than_promised = 0, not_a_commit = 0;
};

// How the session starts: on no file, or on a database of an earlier run.
struct Start {
  bool existing;
};

void PrintTo(const Start& start, std::ostream* out) {
  *out << (start.existing ? "existing progress" : "fresh file");
}

class StorePowerCut : public ::testing::TestWithParam<Start> {};

TEST_P(StorePowerCut, EveryCutLeavesASoundFileWithACommitNoOlderThanTheLastFlush) {
  const Plan plan = plan_for(GetParam().existing);
  TempDir temp("store-power");
  const fs::path dir = temp.path() / "session";
  fs::create_directories(dir);
  if (plan.existing) make_existing(dir / "progress.db", plan);
  const Session session = record_session(plan, dir);
  ASSERT_GT(session.snapshots.size(), 2u);

  CutTally tally;
  int floor = 0, upper = 0;  // the snapshots a cut may leave
  const fs::path image_dir = temp.path() / "image";
  auto check = [&](const store_vfs::PowerCut::Image& image, const std::string& where) {
    ++tally.cuts;
    store_vfs::write_image(image, image_dir);
    std::string problem;
    const Entries found = file_values(image_dir / "progress.db", temp.path() / "check", problem);
    if (!problem.empty()) {
      ++tally.corrupt;
      return ADD_FAILURE() << where << ": the database " << problem;
    }
    int match = -1;
    for (int k = upper; k >= 0 && match < 0; --k) {
      if (same(found, session.snapshots[static_cast<std::size_t>(k)])) match = k;
    }
    if (match < 0) {
      ++tally.not_a_commit;
      ADD_FAILURE() << where << ": the database holds " << describe(found) << ", the values of no commit";
    } else if (match < floor) {
      ++tally.older_than_promised;
      ADD_FAILURE() << where << ": the database holds commit " << match << ", older than " << floor
                    << ", which a flush had made durable";
    }
  };

  store_vfs::PowerCut cut(session.recording);
  long change = 0;
  while (cut.next()) {
    ++change;
    const store_vfs::Change& c = cut.change();
    const std::string where =
        "change " + std::to_string(change) + " of " + std::to_string(session.recording.changes.size());
    if (c.kind == store_vfs::Change::marker) {
      if (c.mark % 2 == 0) upper = c.mark / 2;
      if (c.mark % 2 == 1) floor = c.mark / 2;
      continue;
    }
    if (c.kind == store_vfs::Change::sync) {
      ++tally.synced_cuts;
      check(cut.synced(), where + ", power lost before this sync");
    }
    if (c.kind != store_vfs::Change::write) continue;
    const int pieces = cut.pieces();
    for (int sectors = 0; sectors < pieces; ++sectors) {
      // CI tries the tears at the ends and in the middle of each write; the full sweep every one.
      if (!full_sweep() && sectors > 1 && sectors != pieces / 2 && sectors != pieces - 1) continue;
      for (const bool kept : {false, true}) {
        if (!kept && sectors == 0) continue;  // the same disk as the cut before a sync
        ++tally.torn_cuts;
        check(cut.torn(sectors, kept), where + ", a write torn after " + std::to_string(sectors) + " of " +
                                           std::to_string(pieces) + " sectors, earlier writes " +
                                           (kept ? "kept" : "lost"));
      }
    }
  }
  ++tally.synced_cuts;
  check(cut.synced(), "after the session");
  std::cout << "power cuts" << (plan.existing ? ", existing progress: " : ", fresh file: ") << tally.cuts
            << " tried (" << tally.synced_cuts << " before a sync or at the end, " << tally.torn_cuts
            << " torn writes) over " << session.recording.changes.size() << " changes and "
            << session.snapshots.size() - 1 << " commits; " << tally.corrupt << " corrupt, "
            << tally.older_than_promised << " older than the last flush, " << tally.not_a_commit
            << " not a commit\n";
}

INSTANTIATE_TEST_SUITE_P(Sessions, StorePowerCut, ::testing::Values(Start{false}, Start{true}),
                         test_names::printed);

}  // namespace
