/*
 * Wraps SQLite's default VFS so that a chosen call can fail and changes to files can be recorded,
 * then works out from a recording what a power cut would leave on the disk. Counted calls go
 * through hit, which may return an error before the default VFS is reached; changes that succeed
 * go to record. Both work on one shared State, of which arm and start_recording each reset a part.
 * Recording has to start before the files are opened. The result of stop_recording feeds PowerCut,
 * where next steps through the changes and synced and torn build images for write_image.
 */
#include "store_vfs.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace store_vfs {
namespace {

namespace fs = std::filesystem;

struct State {
  // Set by install before the VFS is registered, so the methods below can use it without a check.
  sqlite3_vfs* real = nullptr;
  Fault fault;
  bool armed = false;
  // Calls of each kind since the last arm. They go on counting after clear.
  std::array<long, kCalls> counts{};
  long injected = 0;
  // A running total that arm leaves alone, so callers compare the values before and after a step.
  long long slept_us = 0;
  bool recording = false;
  std::string directory;
  Recording record;
};

State& state() {
  static State s;
  return s;
}

// Our file: SQLite's part first, the wrapped file of the default VFS right after it.
struct File {
  sqlite3_file base;
  int id;  // in the recording, or -1
};

// The wrapped file lies sizeof(File) bytes into the block SQLite allocates. This holds because
// install adds sizeof(File) to the default VFS's szOsFile; the two must change together.
sqlite3_file* real_of(sqlite3_file* file) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(File));
}
int id_of(sqlite3_file* file) {
  return reinterpret_cast<File*>(file)->id;
}

// What `hit` returns for an open that goes on for reading only (no SQLite result code).
constexpr int kOpenReadOnly = -1;

// Counts a call of `call`; the result it must fail with, or SQLITE_OK. `own` is the call's own
// kind of I/O error.
int hit(Call call, int own) {
  State& s = state();
  // Counted before the armed check, so a session armed with nth 0 fails nothing and still tells
  // how many calls of each kind there are to fail.
  const long n = ++s.counts[static_cast<int>(call)];
  if (!s.armed || s.fault.call != call || s.fault.nth <= 0) return SQLITE_OK;
  // With nth 3, a fault that is not sticky hits call 3 alone, and a sticky one hits calls 3, 4, 5
  // and on until clear.
  if (s.fault.sticky ? n < s.fault.nth : n != s.fault.nth) return SQLITE_OK;
  ++s.injected;
  switch (s.fault.failure) {
    case Failure::io_error:
      return own;
    case Failure::corrupt_fs:
      return SQLITE_IOERR_CORRUPTFS;
    case Failure::disk_full:
      return SQLITE_FULL;
    case Failure::busy:
      return SQLITE_BUSY;
    case Failure::cannot_open:
      return SQLITE_CANTOPEN;
    case Failure::read_only_open:
      return kOpenReadOnly;
  }
  return own;
}

// Changes to files with id -1 are dropped here, so callers need not check. Markers belong to no
// file and pass while a recording runs.
void record(Change change) {
  State& s = state();
  if (s.recording && (change.kind == Change::marker || change.file >= 0)) {
    s.record.changes.push_back(std::move(change));
  }
}

// The index of the file in the recording, adding the file when it is new. It is -1 with no
// recording running, for a file without a name, and outside the recorded directory. The id is
// fixed when a file is opened, so a file opened before start_recording stays out of the recording.
int file_id(const char* name) {
  State& s = state();
  if (!s.recording || !name) return -1;
  const fs::path path(name);
  if (path.string().rfind(s.directory, 0) != 0) return -1;
  auto& files = s.record.files;
  const auto found = std::find(files.begin(), files.end(), path);
  if (found != files.end()) return static_cast<int>(found - files.begin());
  // files and initial are parallel lists: an entry added to one needs its partner in the other, or
  // the ids point at the wrong contents.
  files.push_back(path);
  s.record.initial.emplace_back();  // not there when the recording began, or it would be known
  return static_cast<int>(files.size() - 1);
}

// --- the file's methods: count, maybe fail, record, then the default VFS's own ---

int x_close(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  // An open that failed may have left the wrapped file without methods, and then there is nothing
  // to close.
  return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int x_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (const int rc = hit(Call::read, SQLITE_IOERR_READ)) return rc;
  sqlite3_file* real = real_of(file);
  return real->pMethods->xRead(real, buffer, amount, offset);
}

int x_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  // An injected failure returns before the default VFS is called: nothing of the data reaches the
  // file and nothing is recorded.
  if (const int rc = hit(Call::write, SQLITE_IOERR_WRITE)) return rc;
  sqlite3_file* real = real_of(file);
  const int rc = real->pMethods->xWrite(real, buffer, amount, offset);
  if (rc == SQLITE_OK) {
    Change change;
    change.kind = Change::write;
    change.file = id_of(file);
    change.offset = offset;
    // Copied, because the buffer is SQLite's and may be reused once this call returns.
    change.data.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(amount));
    record(std::move(change));
  }
  return rc;
}

int x_truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (const int rc = hit(Call::truncate, SQLITE_IOERR_TRUNCATE)) return rc;
  sqlite3_file* real = real_of(file);
  const int rc = real->pMethods->xTruncate(real, size);
  if (rc == SQLITE_OK) {
    Change change;
    change.kind = Change::truncate;
    change.file = id_of(file);
    // For a truncation, offset carries the new size.
    change.offset = size;
    record(std::move(change));
  }
  return rc;
}

int x_sync(sqlite3_file* file, int flags) {
  if (const int rc = hit(Call::sync, SQLITE_IOERR_FSYNC)) return rc;
  sqlite3_file* real = real_of(file);
  const int rc = real->pMethods->xSync(real, flags);
  if (rc == SQLITE_OK) {
    Change change;
    change.kind = Change::sync;
    change.file = id_of(file);
    record(std::move(change));
  }
  return rc;
}

int x_file_size(sqlite3_file* file, sqlite3_int64* size) {
  if (const int rc = hit(Call::file_size, SQLITE_IOERR_FSTAT)) return rc;
  sqlite3_file* real = real_of(file);
  return real->pMethods->xFileSize(real, size);
}

int x_lock(sqlite3_file* file, int level) {
  if (const int rc = hit(Call::lock, SQLITE_IOERR_LOCK)) return rc;
  sqlite3_file* real = real_of(file);
  return real->pMethods->xLock(real, level);
}

int x_unlock(sqlite3_file* file, int level) {
  if (const int rc = hit(Call::unlock, SQLITE_IOERR_UNLOCK)) return rc;
  sqlite3_file* real = real_of(file);
  return real->pMethods->xUnlock(real, level);
}

int x_check_reserved_lock(sqlite3_file* file, int* held) {
  // Shares the counter of unlock, so a fault armed for unlock calls can land here too, with this
  // call's own error code.
  if (const int rc = hit(Call::unlock, SQLITE_IOERR_CHECKRESERVEDLOCK)) return rc;
  sqlite3_file* real = real_of(file);
  return real->pMethods->xCheckReservedLock(real, held);
}

int x_file_control(sqlite3_file* file, int op, void* arg) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xFileControl(real, op, arg);
}

int x_sector_size(sqlite3_file*) {
  // The sector size told to SQLite is the one that pieces and torn cut at, whatever the default
  // VFS would report.
  return static_cast<int>(kSectorSize);
}

int x_device_characteristics(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xDeviceCharacteristics(real);
}

// Counted as an open, on each mapping and not just the first. What SQLite then writes into the
// mapped memory passes no method of this VFS and is not recorded.
int x_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
  // The index's file is opened on its first mapping.
  if (const int rc = hit(Call::open, SQLITE_IOERR_SHMMAP))
    return rc == SQLITE_CANTOPEN ? SQLITE_IOERR_SHMOPEN : rc;
  sqlite3_file* real = real_of(file);
  return real->pMethods->xShmMap(real, region, size, extend, memory);
}

int x_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  // Locks on the index of the write-ahead log count together with the file locks, so one armed
  // fault reaches both kinds.
  const Call call = (flags & SQLITE_SHM_LOCK) != 0 ? Call::lock : Call::unlock;
  if (const int rc = hit(call, SQLITE_IOERR_SHMLOCK)) return rc;
  sqlite3_file* real = real_of(file);
  return real->pMethods->xShmLock(real, offset, n, flags);
}

void x_shm_barrier(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  real->pMethods->xShmBarrier(real);
}

int x_shm_unmap(sqlite3_file* file, int remove) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xShmUnmap(real, remove);
}

// Version 2: no memory-mapped reads, so every read is a call that can fail.
const sqlite3_io_methods kMethods = {
    2,
    x_close,
    x_read,
    x_write,
    x_truncate,
    x_sync,
    x_file_size,
    x_lock,
    x_unlock,
    x_check_reserved_lock,
    x_file_control,
    x_sector_size,
    x_device_characteristics,
    x_shm_map,
    x_shm_lock,
    x_shm_barrier,
    x_shm_unmap,
    nullptr,
    nullptr,
};

// --- the VFS's own methods ---

int v_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* ours = reinterpret_cast<File*>(file);
  // SQLite calls xClose on a file whose pMethods is set, even after a failed open. Null here keeps
  // it from closing a file that an injected failure never opened.
  ours->base.pMethods = nullptr;
  ours->id = -1;
  if (const int rc = hit(Call::open, SQLITE_IOERR); rc == kOpenReadOnly) {
    // Turns a read-write open into a read-only one and lets it go on. CREATE has to go as well,
    // since it is valid only together with READWRITE. An open that was already read-only is left
    // as it is.
    if (flags & SQLITE_OPEN_READWRITE)
      flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  } else if (rc != SQLITE_OK) {
    return rc;
  }
  std::error_code ec;
  // Has to be asked before the real open, which may create the file.
  const bool existed = name && fs::exists(name, ec);
  sqlite3_file* real = real_of(file);
  const int rc = state().real->xOpen(state().real, name, real, flags, out_flags);
  // Follows the wrapped file and not rc: if the default VFS set its methods and still failed,
  // SQLite must call x_close so that the wrapped file is closed.
  if (real->pMethods) ours->base.pMethods = &kMethods;
  if (rc == SQLITE_OK) {
    ours->id = file_id(name);
    if (!existed) {
      Change change;
      change.kind = Change::create;
      change.file = ours->id;
      record(std::move(change));
    }
  }
  return rc;
}

int v_delete(sqlite3_vfs*, const char* name, int sync_directory) {
  if (const int rc = hit(Call::remove, SQLITE_IOERR_DELETE)) return rc;
  const int rc = state().real->xDelete(state().real, name, sync_directory);
  if (rc == SQLITE_OK) {
    Change change;
    change.kind = Change::remove;
    change.file = file_id(name);
    // When SQLite asks for the directory to be synced, the removal outlasts a power cut at once.
    // Otherwise PowerCut holds it back until a later sync.
    change.durable_now = sync_directory != 0;
    record(std::move(change));
  }
  return rc;
}

int v_access(sqlite3_vfs*, const char* name, int flags, int* result) {
  if (const int rc = hit(Call::access, SQLITE_IOERR_ACCESS)) return rc;
  return state().real->xAccess(state().real, name, flags, result);
}

int v_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return state().real->xFullPathname(state().real, name, size, out);
}
void* v_dl_open(sqlite3_vfs*, const char* name) {
  return state().real->xDlOpen(state().real, name);
}
void v_dl_error(sqlite3_vfs*, int size, char* message) {
  state().real->xDlError(state().real, size, message);
}
void (*v_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return state().real->xDlSym(state().real, handle, symbol);
}
void v_dl_close(sqlite3_vfs*, void* handle) {
  state().real->xDlClose(state().real, handle);
}
int v_randomness(sqlite3_vfs*, int size, char* out) {
  return state().real->xRandomness(state().real, size, out);
}
// Waiting for a lock is counted, not slept: the lock that a fault reports as held is held by no
// process that could release it.
int v_sleep(sqlite3_vfs*, int microseconds) {
  state().slept_us += microseconds;
  return microseconds;
}
int v_current_time(sqlite3_vfs*, double* now) {
  return state().real->xCurrentTime(state().real, now);
}
int v_get_last_error(sqlite3_vfs*, int size, char* out) {
  return state().real->xGetLastError(state().real, size, out);
}
int v_current_time_int64(sqlite3_vfs*, sqlite3_int64* now) {
  return state().real->xCurrentTimeInt64(state().real, now);
}

// Nothing for a file that cannot be read, an empty string for an empty one. PowerCut keeps the two
// apart: the first is missing from an image, the second is there with no bytes.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

const char* name(Call call) {
  // Indexed by the value of the enum, so the order has to follow the declaration of Call.
  static constexpr const char* kNames[kCalls] = {"open", "read",   "write",     "truncate", "sync",
                                                 "lock", "unlock", "file size", "access",   "delete"};
  return kNames[static_cast<int>(call)];
}

const char* name(Failure failure) {
  switch (failure) {
    case Failure::io_error:
      return "I/O error";
    case Failure::corrupt_fs:
      return "EIO";
    case Failure::disk_full:
      return "disk full";
    case Failure::busy:
      return "busy";
    case Failure::cannot_open:
      return "cannot open";
    case Failure::read_only_open:
      return "opens read-only";
  }
  return "";
}

// Registers the VFS on the first call; later calls just return the same answer, which is null if
// registering failed.
const char* install() {
  static const bool installed = [] {
    State& s = state();
    s.real = sqlite3_vfs_find(nullptr);
    // Static because SQLite keeps the pointer and does not copy the structure.
    static sqlite3_vfs vfs = {};
    vfs.iVersion = 2;
    // Room for our File and the wrapped file behind it, as real_of expects.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + s.real->szOsFile;
    vfs.mxPathname = s.real->mxPathname;
    vfs.zName = kName;
    vfs.xOpen = v_open;
    vfs.xDelete = v_delete;
    vfs.xAccess = v_access;
    vfs.xFullPathname = v_full_pathname;
    vfs.xDlOpen = v_dl_open;
    vfs.xDlError = v_dl_error;
    vfs.xDlSym = v_dl_sym;
    vfs.xDlClose = v_dl_close;
    vfs.xRandomness = v_randomness;
    vfs.xSleep = v_sleep;
    vfs.xCurrentTime = v_current_time;
    vfs.xGetLastError = v_get_last_error;
    vfs.xCurrentTimeInt64 = v_current_time_int64;
    // The 0 leaves the default VFS as the default: connections that do not ask for kName see no
    // faults and are not recorded.
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  }();
  return installed ? kName : nullptr;
}

// Starts the counts afresh, so nth is counted from here. A fault with nth 0 disarms and just
// counts.
void arm(const Fault& fault) {
  install();
  State& s = state();
  s.fault = fault;
  s.armed = fault.nth > 0;
  s.counts.fill(0);
  s.injected = 0;
}

// Leaves the counts and injected as they are, so a test can still ask afterwards whether the fault
// ever came.
void clear() {
  state().armed = false;
}

long count(Call call) {
  return state().counts[static_cast<int>(call)];
}

long injected() {
  return state().injected;
}

long long slept_us() {
  return state().slept_us;
}

void start_recording(const fs::path& directory) {
  install();
  State& s = state();
  s.record = {};
  s.directory = directory.string();
  s.recording = true;
  std::error_code ec;
  // Contents at the start become the state on which PowerCut replays the changes; they are taken
  // as already durable.
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec)) {
    if (!entry.is_regular_file()) continue;
    s.record.files.push_back(entry.path());
    s.record.initial.push_back(read_file(entry.path()));
  }
}

void mark(int number) {
  Change change;
  change.kind = Change::marker;
  change.mark = number;
  record(std::move(change));
}

Recording stop_recording() {
  State& s = state();
  // Files still open keep their ids, but record drops their changes from here on.
  s.recording = false;
  return std::move(s.record);
}

// Two views of the same files: durable_ holds what is sure to survive a cut, current_ what the
// running program sees. They start out equal, and a sync brings a file's two views together again.
PowerCut::PowerCut(const Recording& recording)
    : recording_(recording), durable_(recording.initial), current_(recording.initial) {}

// Applies the change being left, not the one arrived at, so synced and torn show the disk just
// before change(). Once this returns false all changes are applied: synced then gives the end of
// the session, while change, pieces and torn have no change to look at, and next must not be
// called again.
bool PowerCut::next() {
  if (started_) apply(recording_.changes[at_++]);
  started_ = true;
  return at_ < recording_.changes.size();
}

const Change& PowerCut::change() const {
  return recording_.changes[at_];
}

namespace {
void write_into(std::string& content, std::int64_t offset, std::string_view data) {
  const auto at = static_cast<std::size_t>(offset);
  // A write past the end fills the gap with zeros: 50 bytes at offset 200 into a content of 100
  // bytes make it 250 long, with bytes 100 to 199 zero.
  if (content.size() < at + data.size()) content.resize(at + data.size(), '\0');
  content.replace(at, data.size(), data);
}
}  // namespace

void PowerCut::apply(const Change& change) {
  if (change.kind == Change::marker) return;
  const auto f = static_cast<std::size_t>(change.file);
  switch (change.kind) {
    case Change::create:
      // Just the current view: the new file is missing from the synced image until its first sync.
      current_[f] = std::string();
      break;
    case Change::write:
      if (!current_[f]) current_[f] = std::string();
      write_into(*current_[f], change.offset, change.data);
      break;
    case Change::truncate:
      if (current_[f]) current_[f]->resize(static_cast<std::size_t>(change.offset), '\0');
      break;
    case Change::sync:
      // Takes over the whole file, with the creation, writes and truncations since its last sync.
      durable_[f] = current_[f];
      for (const int removed : unsynced_removals_) {
        // A sync of one file also settles the waiting removals of others. The synced file itself
        // is skipped because the line above already set it, and it may have been created again
        // since its removal.
        if (static_cast<std::size_t>(removed) != f) durable_[static_cast<std::size_t>(removed)].reset();
      }
      unsynced_removals_.clear();
      break;
    case Change::remove:
      current_[f].reset();
      if (change.durable_now) {
        durable_[f].reset();
      } else {
        // Until a sync, a cut that loses unsynced changes brings the file back with its last
        // durable content.
        unsynced_removals_.push_back(change.file);
      }
      break;
    case Change::marker:
      break;
  }
}

namespace {
PowerCut::Image image_of(const Recording& recording, const std::vector<std::optional<std::string>>& files) {
  PowerCut::Image image;
  for (std::size_t f = 0; f < files.size(); ++f) {
    // Files that do not exist are left out. The key is the bare file name, so that write_image can
    // place the image in another directory.
    if (files[f]) image[recording.files[f].filename()] = *files[f];
  }
  return image;
}
}  // namespace

PowerCut::Image PowerCut::synced() const {
  return image_of(recording_, durable_);
}

// How many sectors the current write touches, stepping from its start to each sector boundary. If
// sectors were 512 bytes, 1000 bytes at offset 500 would end at 1500 and give 3 pieces, starting
// at 500, 512 and 1024. An empty write gives 0.
int PowerCut::pieces() const {
  const Change& w = change();
  const std::int64_t end = w.offset + static_cast<std::int64_t>(w.data.size());
  int n = 0;
  for (std::int64_t at = w.offset; at < end; at = (at / kSectorSize + 1) * kSectorSize) ++n;
  return n;
}

// The disk if power fails after the first `sectors` pieces of the current write, which change()
// must be. earlier_kept chooses whether the earlier unsynced changes arrived or were lost. It
// works on a copy, so the same write can be torn again at another place.
PowerCut::Image PowerCut::torn(int sectors, bool earlier_kept) const {
  std::vector<std::optional<std::string>> files = earlier_kept ? current_ : durable_;
  const Change& w = change();
  auto& target = files[static_cast<std::size_t>(w.file)];
  // A file that never reached the disk has no place for the write's sectors.
  if (target) {
    std::int64_t end = w.offset;
    // Steps over the same boundaries as pieces. In the example there, 2 sectors move end from 500
    // to 512 to 1024, so 524 bytes are written; 3 would reach 1536, which the next line cuts back
    // to 1500.
    for (int i = 0; i < sectors; ++i) end = (end / kSectorSize + 1) * kSectorSize;
    end = std::min(end, w.offset + static_cast<std::int64_t>(w.data.size()));
    write_into(*target, w.offset,
               std::string_view(w.data).substr(0, static_cast<std::size_t>(end - w.offset)));
  }
  return image_of(recording_, files);
}

void write_image(const PowerCut::Image& image, const fs::path& directory) {
  std::error_code ec;
  // Emptied first, or a log left by the image before would be read together with this database.
  fs::remove_all(directory, ec);
  fs::create_directories(directory);
  for (const auto& [name, bytes] : image) {
    // The temporary stream is closed at the end of the statement, so the bytes are handed to the
    // file before anyone opens it.
    std::ofstream(directory / name, std::ios::binary | std::ios::trunc) << bytes;
  }
}

}  // namespace store_vfs
