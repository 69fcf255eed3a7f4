// The progress store: reads against a plain hash map, writes from the game's side, and the
// end-of-frame commit and the flush at background or quit on a real file against a bare SQLite write
// loop with synchronous = NORMAL and FULL. TMPDIR chooses the disk.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/progress_store.h"
#include "core/store_keys.h"

namespace {

namespace fs = std::filesystem;
namespace keys = core::keys;

// The keys a running game holds: the catalogue and every ownership key.
std::vector<std::string> game_keys() {
  std::vector<std::string> all;
  for (std::string_view key : keys::kNamed) all.emplace_back(key);
  for (int position = 0; position < 6; ++position)
    all.push_back(keys::ownership(keys::GarageCategory::car, position));
  for (auto category :
       {keys::GarageCategory::bike, keys::GarageCategory::airplane, keys::GarageCategory::truck}) {
    for (int position = 0; position < 3; ++position) all.push_back(keys::ownership(category, position));
  }
  return all;
}

// A directory of its own, removed with the object.
struct TempDir {
  // Stays empty if the directory could not be made.
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
    // real name is read from the same string after the call.
    std::string pattern = (fs::temp_directory_path() / "bench-store-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    // With an error code, a failed removal is reported there and not thrown as a filesystem_error
    // out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// Reports success without looking at the entries, so a commit through it costs only what the store
// itself does.
class NullBackend : public core::StoreBackend {
 public:
  bool write(std::span<const core::StoreEntryView>, std::string&) override { return true; }
  std::string location() const override { return "null"; }
};

// The baseline for BM_StoreGetInt: same keys, same values and same order. The lookups pass the
// std::string objects already in `names`, so no temporary string is built inside the timed loop.
void BM_HashMapRead(benchmark::State& state) {
  const auto names = game_keys();
  std::unordered_map<std::string, int> map;
  for (std::size_t i = 0; i < names.size(); ++i) map[names[i]] = static_cast<int>(i);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto it = map.find(names[i]);
    benchmark::DoNotOptimize(it == map.end() ? 0 : it->second);
    // Wrapping by comparison keeps a division out of the timed loop; BM_StoreGetInt does the same,
    // so the two loops differ only in the lookup.
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashMapRead);

void BM_StoreGetInt(benchmark::State& state) {
  const auto names = game_keys();
  auto store = core::ProgressStore::in_memory();
  for (std::size_t i = 0; i < names.size(); ++i) store->set_int(names[i], static_cast<int>(i));
  // The views point into the strings of `names`, which therefore has to outlive them and stay
  // unchanged.
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->get_int(views[i]));
    if (++i == views.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreGetInt);

// Writes as the game makes them: a new value each time, committed (to a backend that does nothing)
// once per pass over the keys, as at the end of a frame.
void BM_StoreSetInt(benchmark::State& state) {
  const auto names = game_keys();
  const std::vector<std::string_view> views(names.begin(), names.end());
  auto store = core::ProgressStore::with_backend(std::make_unique<NullBackend>(), {}, nullptr);
  std::size_t i = 0;
  int value = 0;
  for (auto _ : state) {
    // The counter rises on every write, so a key never gets the value it already has: with 35 keys
    // the first one receives 1, then 36, then 71.
    store->set_int(views[i], ++value);
    // The commit falls inside the timed loop, so the time per item includes one thirty-fifth of a
    // commit.
    if (++i == views.size()) {
      i = 0;
      store->commit();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreSetInt);

void BM_StoreSetString(benchmark::State& state) {
  auto store = core::ProgressStore::with_backend(std::make_unique<NullBackend>(), {}, nullptr);
  const std::string names[2] = {"Player", "Ann"};
  int n = 0;
  for (auto _ : state) {
    // The low bit of n alternates the two names, starting with names[1], so each write changes the
    // stored string.
    store->set_string(keys::kPlayerName, names[++n & 1]);
    // One commit per 64 writes: at n = 64, 128 and so on.
    if ((n & 63) == 0) store->commit();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreSetString);

std::vector<std::string> numbered_keys(int count) {
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) names.push_back("key" + std::to_string(k));
  return names;
}

// One frame: range(0) keys changed, then the end-of-frame commit to the database file.
void BM_StoreCommit(benchmark::State& state) {
  // Declared before the store, so it is destroyed after it: the database is let go before its
  // directory is removed.
  TempDir dir;
  platform::Log log;
  const auto names = numbered_keys(static_cast<int>(state.range(0)));
  auto store = core::ProgressStore::open_file(dir.path / "progress.db", log);
  int value = 0;
  for (auto _ : state) {
    ++value;
    // Every key gets a new value in each iteration, so each commit has range(0) changes to write.
    for (const auto& name : names) store->set_int(name, value);
    if (!store->commit()) state.SkipWithError("commit failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoreCommit)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// One frame's keys changed, then what the store does when the app goes to the background or quits:
// the commit and a checkpoint that syncs the log and the database file, after which a power cut
// loses nothing.
void BM_StoreFlush(benchmark::State& state) {
  TempDir dir;
  platform::Log log;
  const auto names = numbered_keys(static_cast<int>(state.range(0)));
  auto store = core::ProgressStore::open_file(dir.path / "progress.db", log);
  int value = 0;
  for (auto _ : state) {
    ++value;
    for (const auto& name : names) store->set_int(name, value);
    if (!store->flush()) state.SkipWithError("flush failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoreFlush)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// The baseline: the same rows written by a prepared INSERT in one transaction, straight to SQLite,
// with synchronous = NORMAL (range(1) == 1, as the store) or FULL (2, a sync of the log every commit).
void BM_BareSqliteCommit(benchmark::State& state) {
  TempDir dir;
  const auto names = numbered_keys(static_cast<int>(state.range(0)));
  sqlite3* db = nullptr;
  sqlite3_open((dir.path / "bare.db").c_str(), &db);
  // These run outside a transaction, as SQLite requires for switching to WAL and for changing the
  // synchronous level. The `value` column has no declared type, so a bound value keeps its own
  // type.
  const std::string setup = "PRAGMA journal_mode = WAL; PRAGMA synchronous = " +
                            std::string(state.range(1) == 1 ? "NORMAL" : "FULL") +
                            "; CREATE TABLE progress (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
                            "value NOT NULL) WITHOUT "
                            "ROWID;";
  sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* insert = nullptr;
  // Compiled once, so the loop times execution and not SQL parsing. The INSERT can be prepared
  // only once the table exists.
  sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO progress (key, type, value) VALUES (?1, 0, ?2)", -1, &insert,
                     nullptr);
  int value = 0;
  for (auto _ : state) {
    ++value;
    // IMMEDIATE takes the write lock here and not at the first INSERT. Each statement is reset
    // after its step so that it can be run again.
    sqlite3_step(begin);
    sqlite3_reset(begin);
    for (const auto& name : names) {
      // SQLITE_STATIC tells SQLite not to copy the text, which is allowed because `names` does not
      // change while the statement uses it.
      sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, 2, value);
      // The first iteration inserts the rows; later ones replace them, so the table stays at
      // range(0) rows.
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    if (sqlite3_step(commit) != SQLITE_DONE) state.SkipWithError("commit failed");
    sqlite3_reset(commit);
  }
  // sqlite3_close refuses with SQLITE_BUSY while a prepared statement is left, so the finalize
  // calls come first.
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The product of the two lists gives six runs, from keys 1 with sync 1 up to keys 100 with sync 2.
BENCHMARK(BM_BareSqliteCommit)
    ->ArgsProduct({{1, 10, 100}, {1, 2}})
    ->ArgNames({"keys", "sync"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
