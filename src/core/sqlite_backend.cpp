#include "core/sqlite_backend.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

namespace core {
namespace {

// "DrvP": marks the file as this game's progress database.
constexpr int kApplicationId = 1148352080;  // 0x44727650
constexpr int kSchemaVersion = 1;

// How long a write waits for another process's lock: at a frame's end hardly at all (the next frame
// tries again), when the app leaves the screen or quits long enough to outlast a short transaction.
constexpr int kFrameLockWaitMs = 10;
// At start-up, before the first frame.
constexpr int kOpenLockWaitMs = 1000;

// How a value's type is stored in the "type" column. Floats are stored as their 32 bits so that
// every float, NaN payloads included, reads back identical.
enum StoredType : int { kStoredInt = 0, kStoredFloat = 1, kStoredString = 2 };

constexpr std::array<std::string_view, 3> kCompanionSuffixes = {"-wal", "-shm", "-journal"};

// SQLite waits in two places, both by sleeping through its VFS: the busy handler, bounded by the
// busy timeout, and the write-ahead log's own retry loop when it cannot take a lock of the
// shared-memory index, which ignores the busy handler and sleeps about 10 s over 100 tries before it
// gives up with "locking protocol" (a lock call that failed once leaves the connection in that
// state). The store opens every connection through a VFS that forwards to the one asked for, but
// sleeps no longer in all than the bound of the call in progress: past it, the retries run without
// sleeping, the call fails at once and the next commit tries again.
thread_local long long sleep_left_us = -1;  // -1: no call of the store's in progress

// Bounds the sleeps of the calls made while it lives; one made inside another spends the outer's
// budget too.
class SleepBound {
 public:
  explicit SleepBound(int ms) : outer_(sleep_left_us) {
    start_ = outer_ < 0 ? 1000LL * ms : std::min(outer_, 1000LL * ms);
    sleep_left_us = start_;
  }
  ~SleepBound() { sleep_left_us = outer_ < 0 ? -1 : outer_ - (start_ - sleep_left_us); }
  SleepBound(const SleepBound&) = delete;
  SleepBound& operator=(const SleepBound&) = delete;

 private:
  long long outer_, start_;
};

sqlite3_vfs* base_of(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int bounded_sleep(sqlite3_vfs* vfs, int microseconds) {
  if (sleep_left_us >= 0) {
    microseconds = static_cast<int>(std::min<long long>(microseconds, sleep_left_us));
    sleep_left_us -= microseconds;
    if (microseconds == 0) return 0;
  }
  return base_of(vfs)->xSleep(base_of(vfs), microseconds);
}

// The name of the bounding VFS over `base` (empty: SQLite's default), registered on first use.
const char* bounded_vfs(const std::string& base) {
  static std::mutex mutex;
  static std::map<std::string, std::pair<std::string, sqlite3_vfs>> registered;
  const std::lock_guard<std::mutex> lock(mutex);
  if (const auto found = registered.find(base); found != registered.end()) return found->second.first.c_str();
  sqlite3_vfs* real = sqlite3_vfs_find(base.empty() ? nullptr : base.c_str());
  if (!real) return base.empty() ? nullptr : base.c_str();  // SQLite says that there is no such VFS
  auto& [name, vfs] = registered[base];
  name = "drive-bounded:" + std::string(real->zName);
  vfs = {};
  vfs.iVersion = 2;
  vfs.szOsFile = real->szOsFile;
  vfs.mxPathname = real->mxPathname;
  vfs.zName = name.c_str();
  vfs.pAppData = real;
  // The files are the base VFS's own: it opens them and they know nothing of this one.
  vfs.xOpen = [](sqlite3_vfs* v, const char* file, sqlite3_file* out, int flags, int* out_flags) {
    return base_of(v)->xOpen(base_of(v), file, out, flags, out_flags);
  };
  vfs.xDelete = [](sqlite3_vfs* v, const char* file, int sync_dir) {
    return base_of(v)->xDelete(base_of(v), file, sync_dir);
  };
  vfs.xAccess = [](sqlite3_vfs* v, const char* file, int flags, int* result) {
    return base_of(v)->xAccess(base_of(v), file, flags, result);
  };
  vfs.xFullPathname = [](sqlite3_vfs* v, const char* file, int size, char* out) {
    return base_of(v)->xFullPathname(base_of(v), file, size, out);
  };
  vfs.xDlOpen = [](sqlite3_vfs* v, const char* file) { return base_of(v)->xDlOpen(base_of(v), file); };
  vfs.xDlError = [](sqlite3_vfs* v, int size, char* out) { base_of(v)->xDlError(base_of(v), size, out); };
  vfs.xDlSym = [](sqlite3_vfs* v, void* handle, const char* symbol) {
    return base_of(v)->xDlSym(base_of(v), handle, symbol);
  };
  vfs.xDlClose = [](sqlite3_vfs* v, void* handle) { base_of(v)->xDlClose(base_of(v), handle); };
  vfs.xRandomness = [](sqlite3_vfs* v, int size, char* out) {
    return base_of(v)->xRandomness(base_of(v), size, out);
  };
  vfs.xSleep = bounded_sleep;
  vfs.xCurrentTime = [](sqlite3_vfs* v, double* now) { return base_of(v)->xCurrentTime(base_of(v), now); };
  vfs.xGetLastError = [](sqlite3_vfs* v, int size, char* out) {
    return base_of(v)->xGetLastError(base_of(v), size, out);
  };
  vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* now) {
    sqlite3_vfs* b = base_of(v);
    if (b->iVersion >= 2 && b->xCurrentTimeInt64) return b->xCurrentTimeInt64(b, now);
    double day = 0;
    const int rc = b->xCurrentTime(b, &day);
    *now = static_cast<sqlite3_int64>(day * 86400000.0);
    return rc;
  };
  if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) {
    registered.erase(base);
    return base.empty() ? nullptr : real->zName;  // the base itself, unbounded
  }
  return name.c_str();
}

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// A failed call into SQLite: its result code and message.
struct SqlError {
  int code = SQLITE_OK;
  std::string message;
  explicit operator bool() const { return code != SQLITE_OK; }
};

// What the file system was doing when an I/O error came, from SQLite's extended code.
const char* io_action(int code) {
  switch (code) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
    case SQLITE_IOERR_CORRUPTFS:
      return "reading";
    case SQLITE_IOERR_WRITE:
      return "writing";
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
      return "syncing";
    case SQLITE_IOERR_TRUNCATE:
      return "truncating";
    case SQLITE_IOERR_FSTAT:
      return "reading the file's size";
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_SHMLOCK:
      return "taking a lock";
    case SQLITE_IOERR_UNLOCK:
      return "releasing a lock";
    case SQLITE_IOERR_CHECKRESERVEDLOCK:
      return "looking for another process's lock";
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
    case SQLITE_IOERR_SHMMAP:
      return "mapping the shared-memory index";
    case SQLITE_IOERR_DELETE:
      return "removing a file";
    case SQLITE_IOERR_ACCESS:
      return "looking for a file";
    default:
      return nullptr;
  }
}

// Why a call failed, in SQLite's words. An I/O error also says what failed and, when the system's
// error is one that such a call gives, its text: SQLite reads the system's error some calls after
// the failing one, so another (a missing file that was looked for since) is not the reason.
SqlError error_of(sqlite3* db, int code) {
  SqlError error{code, sqlite3_errmsg(db)};
  if ((code & 0xff) != SQLITE_IOERR) return error;
  if (const char* action = io_action(code)) error.message += std::string(" while ") + action;
  switch (const int system = sqlite3_system_errno(db)) {
    case EIO:
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EACCES:
    case EPERM:
    case ENXIO:
    case ENOLCK:
      error.message += std::string(": ") + std::strerror(system);
      break;
    default:
      break;
  }
  return error;
}

SqlError prepare(sqlite3* db, std::string_view sql, Statement& statement) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  statement.reset(raw);
  return rc == SQLITE_OK ? SqlError{} : error_of(db, rc);
}

// Runs a statement that returns no rows (or whose rows do not matter) and makes it ready to run again.
SqlError run(sqlite3* db, sqlite3_stmt* statement) {
  int rc = sqlite3_step(statement);
  while (rc == SQLITE_ROW) rc = sqlite3_step(statement);
  SqlError error = rc == SQLITE_DONE ? SqlError{} : error_of(db, rc);
  sqlite3_reset(statement);
  return error;
}

SqlError execute(sqlite3* db, std::string_view sql) {
  Statement statement;
  if (SqlError error = prepare(db, sql, statement)) return error;
  return run(db, statement.get());
}

// The first column of the first row of a query that returns one row.
SqlError query_int(sqlite3* db, std::string_view sql, long long& value) {
  Statement statement;
  if (SqlError error = prepare(db, sql, statement)) return error;
  const int rc = sqlite3_step(statement.get());
  if (rc != SQLITE_ROW) return error_of(db, rc == SQLITE_DONE ? SQLITE_ERROR : rc);
  value = sqlite3_column_int64(statement.get(), 0);
  return {};
}

SqlError query_text(sqlite3* db, std::string_view sql, std::string& value) {
  Statement statement;
  if (SqlError error = prepare(db, sql, statement)) return error;
  const int rc = sqlite3_step(statement.get());
  if (rc != SQLITE_ROW) return error_of(db, rc == SQLITE_DONE ? SQLITE_ERROR : rc);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
  value.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
  return {};
}

std::string column_text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

SqlError configure_journal(sqlite3* db);

using Outcome = SqliteOpenResult::Outcome;
enum class Access { read_write, read_only, immutable };
SqliteOpenResult open_with(const std::filesystem::path& path, Access access, const FileAccess& file_access,
                           int lock_wait_ms);

class SqliteBackend : public StoreBackend {
 public:
  // Over an open connection; without one (`db` null), the first write opens the database, making it
  // when it is missing or empty, as the store's open does.
  SqliteBackend(Database db, std::filesystem::path path, FileAccess access)
      : db_(std::move(db)), path_(std::move(path)), access_(std::move(access)), opened_(db_ != nullptr) {}

  // Readies the statements of `write`.
  SqlError prepare_statements() {
    if (SqlError error = prepare(db_.get(), "BEGIN IMMEDIATE", begin_)) return error;
    if (SqlError error = prepare(db_.get(), "COMMIT", commit_)) return error;
    if (SqlError error = prepare(db_.get(), "ROLLBACK", rollback_)) return error;
    return prepare(db_.get(), "INSERT OR REPLACE INTO progress (key, type, value) VALUES (?1, ?2, ?3)",
                   upsert_);
  }

  bool write(std::span<const StoreEntryView> entries, std::string& error) override {
    const SleepBound bound(lock_wait_ms());
    if (SqlError failure = connected()) {
      error = failure.message;
      return false;
    }
    SqlError failure = write_all(entries);
    if (!failure) return true;
    if (!sqlite3_get_autocommit(db_.get())) run(db_.get(), rollback_.get());
    error = failure.message;
    drop_if_suspect(failure);
    return false;
  }

  // Commits append to the write-ahead log without waiting for the disk; a checkpoint syncs the log,
  // copies it into the database file, syncs that and empties the log.
  bool sync(std::string& error) override {
    const SleepBound bound(lock_wait_ms());
    long long busy = 0;
    SqlError failure = connected();
    if (!failure) failure = query_int(db_.get(), "PRAGMA wal_checkpoint(TRUNCATE)", busy);
    if (failure) {
      error = failure.message;
      drop_if_suspect(failure);
      return false;
    }
    if (busy != 0) {
      error = "the checkpoint was blocked by another connection";
      // A lock of the index that this connection failed to release blocks its checkpoint just as
      // another's would: the next one comes from a new connection, which holds none.
      close();
      return false;
    }
    return sync_directory(error);
  }

  void set_patient(bool patient) override {
    patient_ = patient;
    if (db_) sqlite3_busy_timeout(db_.get(), lock_wait_ms());
  }

  std::string location() const override { return path_.string(); }

 private:
  int lock_wait_ms() const { return patient_ ? access_.exit_lock_wait_ms : kFrameLockWaitMs; }

  // SQLite syncs the directory when it makes the log, which is where a new database's name becomes
  // durable too, but pays no heed when that sync fails: the store syncs it again and does.
  bool sync_directory(std::string& error) const {
#ifdef __EMSCRIPTEN__
    (void)error;
    return true;  // the browser's file system has no directories to sync
#else
    const std::string directory = path_.has_parent_path() ? path_.parent_path().string() : ".";
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
      if (::fsync(fd) != 0) failure = errno;
      ::close(fd);
    }
    // A file system that cannot sync a directory (EINVAL) keeps its names by other means.
    if (failure == 0 || failure == EINVAL) return true;
    error = "its directory " + directory + " could not be synced: " + std::strerror(failure);
    return false;
#endif
  }

  SqlError write_all(std::span<const StoreEntryView> entries) {
    sqlite3* db = db_.get();
    if (SqlError error = run(db, begin_.get())) return error;
    sqlite3_stmt* upsert = upsert_.get();
    for (const StoreEntryView& entry : entries) {
      sqlite3_bind_text(upsert, 1, entry.key.data(), static_cast<int>(entry.key.size()), SQLITE_STATIC);
      if (const auto* i = std::get_if<std::int32_t>(&entry.value)) {
        sqlite3_bind_int(upsert, 2, kStoredInt);
        sqlite3_bind_int64(upsert, 3, *i);
      } else if (const auto* f = std::get_if<float>(&entry.value)) {
        sqlite3_bind_int(upsert, 2, kStoredFloat);
        sqlite3_bind_int64(upsert, 3, std::bit_cast<std::uint32_t>(*f));
      } else {
        const std::string& s = std::get<std::string>(entry.value);
        sqlite3_bind_int(upsert, 2, kStoredString);
        sqlite3_bind_text(upsert, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      }
      SqlError error = run(db, upsert);
      sqlite3_clear_bindings(upsert);
      if (error) return error;
    }
    return run(db, commit_.get());
  }

  // A call that failed for any reason but another process's lock or a full disk may have left the
  // connection holding a lock it believes released (SQLite then answers every later transaction with
  // a locking-protocol error): it is closed, which releases all it holds, and the next write opens a
  // new one.
  void drop_if_suspect(const SqlError& failure) {
    switch (failure.code & 0xff) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
      case SQLITE_FULL:
        return;
      default:
        close();
    }
  }

  void close() {
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    upsert_.reset();
    db_.reset();
  }

  // Opens the database again when the last connection was dropped: never creating it, and only
  // while it is still this game's.
  SqlError connected() {
    if (db_) return {};
    if (!opened_) return open_first();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE, bounded_vfs(access_.vfs));
    db_.reset(raw);
    SqlError error =
        rc == SQLITE_OK ? SqlError{} : SqlError{rc, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
    long long application_id = 0;
    if (!error) {
      sqlite3_extended_result_codes(raw, 1);
      set_patient(patient_);
      error = query_int(raw, "PRAGMA application_id", application_id);
    }
    if (!error && application_id != kApplicationId)
      error = {SQLITE_NOTADB, "it is no longer a progress database"};
    if (!error) error = configure_journal(raw);
    if (!error) error = prepare_statements();
    if (error) close();
    return error;
  }

  // The open that failed when the store started, tried again: with every check of that open, and
  // the values it reads left aside (the store has what it loaded, or nothing was there to load).
  SqlError open_first() {
    SqliteOpenResult result = open_with(path_, Access::read_write, access_, lock_wait_ms());
    if (result.outcome != Outcome::writable) {
      // "cannot be opened (why)" reads "it cannot be opened: why" inside the store's parentheses.
      std::string problem = result.problem;
      if (const size_t open = problem.find(" ("); open != std::string::npos && problem.back() == ')') {
        problem.replace(open, 2, ": ");
        problem.pop_back();
      }
      return {SQLITE_CANTOPEN, "it " + problem};
    }
    auto& other = static_cast<SqliteBackend&>(*result.backend);
    db_ = std::move(other.db_);
    begin_ = std::move(other.begin_);
    commit_ = std::move(other.commit_);
    rollback_ = std::move(other.rollback_);
    upsert_ = std::move(other.upsert_);
    opened_ = true;
    set_patient(patient_);
    return {};
  }

  Database db_;  // declared first so that the statements are finalised before it closes
  std::filesystem::path path_;
  FileAccess access_;
  bool opened_;  // a connection was made once: a reconnection only opens a database of this game's
  bool patient_ = false;
  Statement begin_, commit_, rollback_, upsert_;
};

SqliteOpenResult failed(Outcome outcome, std::string problem) {
  SqliteOpenResult result;
  result.outcome = outcome;
  result.problem = std::move(problem);
  return result;
}

// What an error says about the file. A lock held by another process says nothing about its health;
// neither does a file this user may not open or write, a read-only place or an I/O error: only what
// SQLite read and found wrong makes the file damaged.
Outcome outcome_of(const SqlError& error) {
  switch (error.code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Outcome::in_use;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:
    case SQLITE_MISMATCH:
    case SQLITE_FORMAT:
      return Outcome::damaged;
    default:
      return Outcome::unusable;
  }
}

SqliteOpenResult unreadable(const SqlError& error) {
  switch (outcome_of(error)) {
    case Outcome::in_use:
      return failed(Outcome::in_use, "is in use by another process (" + error.message + ")");
    case Outcome::unusable:
      return failed(Outcome::unusable, "cannot be used (" + error.message + ")");
    default:
      if ((error.code & 0xff) == SQLITE_NOTADB)
        return failed(Outcome::damaged, "is not an SQLite database (" + error.message + ")");
      return failed(Outcome::damaged, "is damaged (" + error.message + ")");
  }
}

// Reads every row, checking that each holds a value of its stated type.
SqliteOpenResult load(sqlite3* db) {
  SqliteOpenResult result;
  Statement select;
  if (SqlError error = prepare(db, "SELECT key, type, value FROM progress", select)) {
    return unreadable(error);
  }
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = select.get();
    std::string key = column_text(row, 0);
    const long long type = sqlite3_column_int64(row, 1);
    const int storage = sqlite3_column_type(row, 2);
    const long long number = sqlite3_column_int64(row, 2);
    if (type == kStoredInt && storage == SQLITE_INTEGER &&
        number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max()) {
      result.stored.emplace_back(std::move(key), static_cast<std::int32_t>(number));
    } else if (type == kStoredFloat && storage == SQLITE_INTEGER && number >= 0 &&
               number <= std::numeric_limits<std::uint32_t>::max()) {
      result.stored.emplace_back(std::move(key), std::bit_cast<float>(static_cast<std::uint32_t>(number)));
    } else if (type == kStoredString && storage == SQLITE_TEXT) {
      result.stored.emplace_back(std::move(key), column_text(row, 2));
    } else {
      return failed(Outcome::damaged, "is damaged (the value of \"" + key + "\" does not match its type)");
    }
  }
  if (rc != SQLITE_DONE) return unreadable(error_of(db, rc));
  return result;
}

// The numbers are kApplicationId and kSchemaVersion: pragmas take no bound parameters.
constexpr std::string_view kCreateSchema =
    "PRAGMA application_id = 1148352080; PRAGMA user_version = 1;"
    "CREATE TABLE progress (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL) "
    "WITHOUT ROWID;";

SqlError create_schema(sqlite3* db) {
  if (SqlError error = execute(db, "BEGIN IMMEDIATE")) return error;
  char* message = nullptr;
  const int rc = sqlite3_exec(db, std::string(kCreateSchema).c_str(), nullptr, nullptr, &message);
  SqlError error = rc == SQLITE_OK ? SqlError{} : SqlError{rc, message ? message : sqlite3_errstr(rc)};
  sqlite3_free(message);
  if (!error) error = execute(db, "COMMIT");
  if (error && !sqlite3_get_autocommit(db)) execute(db, "ROLLBACK");
  return error;
}

// WAL with synchronous=NORMAL: a commit appends to the log without waiting for the disk, so the
// per-frame commit stays cheap. A killed process loses nothing that was committed, and a power cut
// can lose at most the last commits, never the consistency of the file. Without WAL, the rollback
// journal needs synchronous=FULL for the same guarantee.
SqlError configure_journal(sqlite3* db) {
  std::string mode;
  if (SqlError error = query_text(db, "PRAGMA journal_mode = WAL", mode)) return error;
  if (SqlError error =
          execute(db, mode == "wal" ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL"))
    return error;
  // A connection that checked a database in the rollback journal's mode and then moved it to WAL
  // fails its first checkpoint as "database table is locked" until it has read from the log.
  long long objects = 0;
  return query_int(db, "SELECT count(*) FROM sqlite_schema", objects);
}

// Reads every byte of the database and of its write-ahead log through the VFS that SQLite uses.
SqlError read_whole(const std::filesystem::path& path, const FileAccess& access) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(access.vfs.empty() ? nullptr : access.vfs.c_str());
  if (!vfs) return {SQLITE_ERROR, "no VFS " + access.vfs};
  for (const char* suffix : {"", "-wal"}) {
    const std::string name = path.string() + suffix;
    std::error_code ec;
    if (*suffix && !std::filesystem::exists(name, ec)) continue;
    std::vector<char> space(static_cast<std::size_t>(vfs->szOsFile));
    auto* file = reinterpret_cast<sqlite3_file*>(space.data());
    int flags = 0;
    int rc = vfs->xOpen(vfs, name.c_str(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
    sqlite3_int64 size = 0;
    if (rc == SQLITE_OK) rc = file->pMethods->xFileSize(file, &size);
    std::vector<char> buffer(64 * 1024);
    for (sqlite3_int64 at = 0; rc == SQLITE_OK && at < size;
         at += static_cast<sqlite3_int64>(buffer.size())) {
      const auto amount =
          static_cast<int>(std::min<sqlite3_int64>(size - at, static_cast<sqlite3_int64>(buffer.size())));
      rc = file->pMethods->xRead(file, buffer.data(), amount, at);
    }
    if (file->pMethods) file->pMethods->xClose(file);
    if (rc != SQLITE_OK) return {rc, std::string(sqlite3_errstr(rc)) + " reading " + name};
  }
  return {};
}

// Whether an integrity check's verdict says that SQLite could not read a page (of the tree, of an
// overflow or free list, or of the pointer map), which only a failing read or a lack of memory causes.
bool names_unreadable_page(std::string_view verdict) {
  for (std::string_view text : {"unable to get the page", "failed to get page", "Failed to read ptrmap"}) {
    if (verdict.find(text) != std::string_view::npos) return true;
  }
  return false;
}

// The path as an SQLite URI, every byte outside the unreserved characters percent-encoded.
std::string uri_of(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// Opens, checks and reads the database with the given access. Read-write access makes the schema of
// a fresh file and leaves the connection as the backend; a connection that SQLite could only open
// for reading (a write-protected file) reads the values and ends as read_only.
SqliteOpenResult open_with(const std::filesystem::path& path, Access access, const FileAccess& file_access,
                           int lock_wait_ms) {
  const SleepBound bound(lock_wait_ms);
  const std::string name = access == Access::immutable ? uri_of(path) + "?immutable=1" : path.string();
  const int flags = access == Access::read_write  ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                    : access == Access::read_only ? SQLITE_OPEN_READONLY
                                                  : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, bounded_vfs(file_access.vfs));
  Database db(raw);
  if (rc != SQLITE_OK) {
    SqlError error = raw ? error_of(raw, rc) : SqlError{rc, sqlite3_errstr(rc)};
    // An I/O error has its reason already; a file that cannot be opened has the system's error.
    if (raw && (rc & 0xff) != SQLITE_IOERR && sqlite3_system_errno(raw) != 0)
      error.message += ": " + std::string(std::strerror(sqlite3_system_errno(raw)));
    // Opening reads nothing yet: it fails only for want of access.
    return failed(Outcome::unusable, "cannot be opened (" + error.message + ")");
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), lock_wait_ms);
  // Until the file has passed the checks, closing must not fold a write-ahead log into it.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  long long application_id = 0, version = 0, objects = 0;
  SqlError error = query_int(db.get(), "PRAGMA application_id", application_id);
  if (!error) error = query_int(db.get(), "PRAGMA user_version", version);
  if (!error) error = query_int(db.get(), "SELECT count(*) FROM sqlite_schema", objects);
  if (error) return unreadable(error);

  const bool read_only = sqlite3_db_readonly(db.get(), "main") == 1;
  // SQLite's own VFS opens the file for reading only when opening it for writing fails for any
  // reason but a directory: an I/O error as much as a file this user may not write. Only the second
  // is a file that cannot be written; the first is a call that failed, tried again like any other.
  if (access == Access::read_write && read_only && ::access(path.c_str(), W_OK) == 0)
    return failed(Outcome::unusable, "cannot be opened for writing (the file system failed the open)");
  const bool fresh = application_id == 0 && version == 0 && objects == 0;
  if (fresh) {
    // An empty database: the schema is made below.
  } else if (application_id == 0) {
    return failed(Outcome::damaged,
                  "is not a progress database (it has no application id and holds other data)");
  } else if (application_id != kApplicationId) {
    return failed(Outcome::damaged,
                  "is not a progress database (application id " + std::to_string(application_id) + ")");
  } else if (version != kSchemaVersion) {
    return failed(Outcome::damaged, "has an unknown schema version (" + std::to_string(version) + ")");
  }
  // A file that looks empty is checked too: progress saved into damaged pages would be lost when
  // the next start finds them.
  std::string verdict;
  if ((error = query_text(db.get(), "PRAGMA integrity_check(1)", verdict))) return unreadable(error);
  if (verdict != "ok") {
    // The check reports a page it could not read among the faults it finds: that is the disk failing,
    // not the file, which is left for a later run to read.
    if (names_unreadable_page(verdict))
      return failed(Outcome::unusable, "cannot be read (integrity check: " + verdict + ")");
    return failed(Outcome::damaged, "is damaged (integrity check: " + verdict + ")");
  }
  // An empty file that cannot be written has nothing to read and nowhere to save.
  if (fresh && !read_only) {
    if ((error = configure_journal(db.get())) || (error = create_schema(db.get()))) return unreadable(error);
  }

  SqliteOpenResult result = fresh ? SqliteOpenResult{} : load(db.get());
  if (result.outcome != Outcome::writable) return result;
  if (read_only) {
    result.outcome = Outcome::read_only;
    result.problem = "cannot be written by this user";
    return result;
  }
  if (!fresh && (error = configure_journal(db.get()))) return unreadable(error);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // Commits run on the main thread at the end of a frame: better to fail and retry next frame than
  // to stall it waiting for a lock.
  sqlite3_busy_timeout(db.get(), kFrameLockWaitMs);

  auto backend = std::make_unique<SqliteBackend>(std::move(db), path, file_access);
  if ((error = backend->prepare_statements())) return unreadable(error);
  result.backend = std::move(backend);
  return result;
}

// Reads the database without writing anything. Without its shared-memory index a database in WAL
// mode can only be read as immutable, which is sound while no log holds commits beside it; with no
// such log the immutable read comes first, as the plain one would make the log and the index beside
// the file (SQLite gives them the database's mode: a write-protected file would leave two
// write-protected files behind, which keep the next writable open from writing).
SqliteOpenResult read_without_writing(const std::filesystem::path& path, const FileAccess& access) {
  std::error_code no_log;
  const auto log_size = std::filesystem::file_size(path.string() + "-wal", no_log);
  const bool log_holds_commits = !no_log && log_size > 0;
  SqliteOpenResult read;
  if (!log_holds_commits) {
    read = open_with(path, Access::immutable, access, kOpenLockWaitMs);
    if (read.outcome != Outcome::unusable) return read;
  }
  read = open_with(path, Access::read_only, access, kOpenLockWaitMs);
  return read;
}

// A log or index that a read-only open left beside the database (write-protected, as the database
// was then) keeps every later connection from writing. When this user owns them, they get the
// database's mode back; changing a mode is safe while another process has them open, where
// removing them would not be.
void mend_leftovers(const std::filesystem::path& path) {
  struct stat database {};
  if (stat(path.c_str(), &database) != 0) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string name = path.string() + suffix;
    struct stat companion {};
    if (lstat(name.c_str(), &companion) != 0 || !S_ISREG(companion.st_mode)) continue;
    if (::access(name.c_str(), W_OK) == 0 || companion.st_uid != geteuid()) continue;
    ::chmod(name.c_str(), (companion.st_mode | (database.st_mode & 0666)) & 07777);
  }
}

}  // namespace

SqliteOpenResult open_sqlite_database(const std::filesystem::path& path, const FileAccess& access) {
  // What is there decides whether SQLite may touch it at all: a directory or a device is never a
  // database, and opening a pipe could block.
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists) {
    if (S_ISDIR(info.st_mode)) return failed(Outcome::unusable, "is a directory, not a database file");
    if (!S_ISREG(info.st_mode)) {
      return failed(Outcome::unusable, "is a device, a pipe or another special file, not a database file");
    }
  } else if (errno != ENOENT) {
    return failed(Outcome::unusable, "cannot be reached (" + std::string(std::strerror(errno)) + ")");
  }
  const std::string directory = path.has_parent_path() ? path.parent_path().string() : ".";
  std::error_code ec;
  const bool writable = std::filesystem::is_directory(directory, ec) &&
                        ::access(directory.c_str(), W_OK) == 0 &&
                        (!exists || ::access(path.c_str(), W_OK) == 0);
  if (!writable && exists) {
    // Write-protected: read without writing anything, so that nothing is left beside the file.
    SqliteOpenResult read = read_without_writing(path, access);
    if (read.outcome == Outcome::read_only) {
      read.problem = ::access(path.c_str(), W_OK) != 0
                         ? "cannot be written by this user"
                         : "cannot be written (this user cannot make files in " + directory + ")";
    }
    return read;
  }
  if (writable) mend_leftovers(path);

  SqliteOpenResult result = open_with(path, Access::read_write, access, kOpenLockWaitMs);
  // SQLite reports a read that the file system failed (EIO, which may be a bad sector or a passing
  // fault) as a malformed database. The file is damaged only when it reads whole, a second look
  // finds it wrong again, and it still reads whole after that look; a file the disk cannot read is
  // left alone.
  if (result.outcome == Outcome::damaged) {
    if (SqlError error = read_whole(path, access)) {
      return failed(Outcome::unusable, "cannot be read (" + error.message + ")");
    }
    result = open_with(path, Access::read_write, access, kOpenLockWaitMs);
    if (result.outcome == Outcome::damaged) {
      if (SqlError error = read_whole(path, access))
        return failed(Outcome::unusable, "cannot be read (" + error.message + ")");
    }
  } else if (result.outcome == Outcome::unusable || result.outcome == Outcome::in_use) {
    // A call that failed once (a read, a write, a lock another process held for a moment) says
    // nothing about the next: one more try before the open is put off.
    result = open_with(path, Access::read_write, access, kOpenLockWaitMs);
  }
  if (result.outcome != Outcome::unusable || !writable) return result;

  // A file this user may write, in a directory this user may write, that failed to open: the disk
  // failed a call. The store keeps its values in memory and its first commits open it again, once
  // it has read what the file holds (nothing, for a file that is missing or empty).
  std::error_code no_log;
  const auto log_size = std::filesystem::file_size(path.string() + "-wal", no_log);
  const bool empty = (!exists || info.st_size == 0) && (no_log || log_size == 0);
  SqliteOpenResult retry = empty ? SqliteOpenResult{} : read_without_writing(path, access);
  if (!empty && retry.outcome != Outcome::read_only) return result;
  retry.outcome = Outcome::reopening;
  retry.problem = result.problem;
  retry.backend = std::make_unique<SqliteBackend>(nullptr, path, access);
  return retry;
}

std::filesystem::path set_database_aside(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "it is not a regular file";
    return {};
  }
  auto with_suffix = [](const std::filesystem::path& base, std::string_view suffix) {
    std::filesystem::path named = base;
    named += std::string(suffix);
    return named;
  };
  auto taken = [&](const std::filesystem::path& base) {
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(base, ignored))) return true;
    for (std::string_view suffix : kCompanionSuffixes) {
      if (std::filesystem::exists(std::filesystem::symlink_status(with_suffix(base, suffix), ignored))) {
        return true;
      }
    }
    return false;
  };
  // Moves without ever replacing what is at `to`.
  auto move = [](const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
#else
    // Without it (the browser's file system, where this process is the only one) a look first.
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ignored))) {
      errno = EEXIST;
      return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
  };

  constexpr int kMaxAttempts = 10000;
  for (int n = 1; n <= kMaxAttempts; ++n) {
    const std::filesystem::path aside = with_suffix(path, ".damaged-" + std::to_string(n));
    if (taken(aside)) continue;
    if (!move(path, aside)) {
      if (errno == EEXIST) continue;
      error = std::strerror(errno);
      return {};
    }
    // A journal left beside the fresh database would be replayed into it, so its companions go too.
    for (std::string_view suffix : kCompanionSuffixes) {
      const std::filesystem::path companion = with_suffix(path, suffix);
      std::error_code ignored;
      if (!std::filesystem::exists(std::filesystem::symlink_status(companion, ignored))) continue;
      if (!move(companion, with_suffix(aside, suffix))) {
        error = "moving " + companion.string() + ": " + std::strerror(errno);
        return {};
      }
    }
    return aside;
  }
  error = "every name up to .damaged-" + std::to_string(kMaxAttempts) + " is taken";
  return {};
}

}  // namespace core
