#pragma once
// An SQLite VFS for the progress store's tests, registered as "drive-test" and wrapping the default
// one. It counts every file call by kind, can fail the Nth call of a kind (once, or from then on until
// cleared) with the result a failing disk gives, and can record every change it passes to the files
// so that a power cut at any moment can be played back afterwards (PowerCut below).
//
// One process-wide instance: SQLite calls a VFS through plain functions. Tests that use it run on one
// thread.

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace store_vfs {

inline constexpr const char* kName = "drive-test";

// The kinds of call counted and failed. `lock` is taking a lock (of the database file or of the
// shared-memory index), `unlock` releasing one or asking whether another process holds one; `open`
// includes mapping the shared-memory index.
enum class Call { open, read, write, truncate, sync, lock, unlock, file_size, access, remove };
inline constexpr int kCalls = 10;
const char* name(Call call);

// What a failing call returns.
enum class Failure {
  io_error,     // SQLITE_IOERR of the call's own kind (SQLITE_IOERR_READ for a read...)
  corrupt_fs,   // SQLITE_IOERR_CORRUPTFS: what SQLite's own VFS returns when a read fails with EIO
  disk_full,    // SQLITE_FULL
  busy,         // SQLITE_BUSY: another process holds the lock
  cannot_open,  // SQLITE_CANTOPEN
  // An open for writing that SQLite's own VFS, when open(2) fails with EIO or any error but EISDIR,
  // retries for reading only: the open succeeds, read-only (an open call only)
  read_only_open,
};
const char* name(Failure failure);

struct Fault {
  Call call = Call::read;
  Failure failure = Failure::io_error;
  long nth = 0;         // 1-based among the calls of its kind since `arm`
  bool sticky = false;  // also every later call of the kind, until `clear`
};

// One change that reached a file, in the order the files saw them.
struct Change {
  enum Kind { create, write, truncate, sync, remove, marker } kind = marker;
  int file = -1;             // index into Recording::files
  std::int64_t offset = 0;   // write: where; truncate: the new size
  std::string data;          // write: the bytes
  bool durable_now = false;  // remove: the directory was synced with it
  int mark = 0;              // marker: a number the test chose
};

struct Recording {
  std::vector<std::filesystem::path> files;
  // What each file held when the recording began (absent: no such file).
  std::vector<std::optional<std::string>> initial;
  std::vector<Change> changes;
};

// Registers the VFS (once) and returns its name.
const char* install();

// Counting starts again from zero; `fault` (nth 0: none) is armed.
void arm(const Fault& fault);
// No further call fails; counting goes on.
void clear();
long count(Call call);
// Calls failed since `arm`.
long injected();
// Microseconds SQLite has asked to sleep, waiting for a lock, since the VFS was installed (the VFS
// does not sleep: the lock a fault reports as held is held by no process that could release it).
long long slept_us();

// Records every change to files under `directory` until `stop_recording`; the files there now are
// the recording's initial state.
void start_recording(const std::filesystem::path& directory);
// A marker between the changes, so that a test can tell what it had done when a cut came.
void mark(int number);
Recording stop_recording();

// The sector that a write may be torn at: what the VFS reports to SQLite.
inline constexpr std::int64_t kSectorSize = 512;

// What the disk holds after a power cut at some moment of a recording. Writes since a file's last
// sync are volatile: a cut keeps what was synced and, depending on the cut, some of the rest. A new
// file exists only once it has been synced; a removed one is gone once its directory was synced with
// it or any file was synced after it (as a journalling file system commits metadata in order).
class PowerCut {
 public:
  using Image = std::map<std::filesystem::path, std::string>;

  explicit PowerCut(const Recording& recording);
  // Advances to the next change; false at the end. The cut moments belong to that change.
  bool next();
  const Change& change() const;
  // The disk if the power goes now, before the change: only what was synced survives.
  Image synced() const;
  // The disk if the power goes in the middle of this write, its first `sectors` pieces (cut at sector
  // boundaries of the file) written: on top of what was synced (`earlier_kept` false) or of every
  // earlier write as well (true). Only for a write change.
  Image torn(int sectors, bool earlier_kept) const;
  // How many sector pieces the current write spans.
  int pieces() const;

 private:
  void apply(const Change& change);
  const Recording& recording_;
  std::size_t at_ = 0;
  bool started_ = false;
  std::vector<std::optional<std::string>> durable_, current_;
  std::vector<int> unsynced_removals_;
};

// Writes an image into `directory` (made empty first).
void write_image(const PowerCut::Image& image, const std::filesystem::path& directory);

}  // namespace store_vfs
