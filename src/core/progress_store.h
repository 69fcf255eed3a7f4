#pragma once
// The persistent key-value store that holds all progress and settings of the game.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/log.h"
#include "platform/names.h"

namespace core {

// One stored value: a key holds exactly one of these.
using StoreValue = std::variant<std::int32_t, float, std::string>;

// The value as a console or trace shows it: decimal integer, shortest float text that reads back
// to the same float, or the string itself.
std::string to_text(const StoreValue& value);

// A key and its value, as a backend is asked to write it.
struct StoreEntryView {
  std::string_view key;
  const StoreValue& value;
};

// Where the store's values are kept between runs.
class StoreBackend {
 public:
  virtual ~StoreBackend() = default;
  // Writes every entry in one transaction: afterwards all of them are stored or none is. On failure
  // returns false and says what went wrong in `error`.
  virtual bool write(std::span<const StoreEntryView> entries, std::string& error) = 0;
  // Makes what was written safe from a power cut, not only from a crash of the process; the store
  // asks for it when the app leaves the screen. On failure returns false with `error` set.
  virtual bool sync(std::string& error) {
    (void)error;
    return true;
  }
  // While patient, a write waits a bounded time (two seconds for the database, unless the store was
  // opened with another) for a lock another process holds instead of failing at once; the store is
  // patient when the app leaves the screen or quits.
  virtual void set_patient(bool patient) { (void)patient; }
  // The backend's location, for log lines.
  virtual std::string location() const = 0;
};

// Keeps the values for as long as it lives; the store of tests and of `drive run`.
class MemoryBackend : public StoreBackend {
 public:
  bool write(std::span<const StoreEntryView> entries, std::string& error) override;
  std::string location() const override { return "memory"; }

 private:
  std::unordered_map<std::string, StoreValue> values_;
};

// How the store reaches its database file. `vfs` names an SQLite VFS that the caller has registered
// (the store's tests wrap the default one to fail calls or to model power cuts); empty: SQLite's own.
// `exit_lock_wait_ms` is how long a write waits for another process's lock when the app leaves the
// screen or quits (tests that hold a lock on purpose shorten it).
struct FileAccess {
  std::string vfs;
  int exit_lock_wait_ms = 2000;
};

// Progress and settings by case-sensitive key. A key never written reads as 0, 0.0f or "", and so
// does a key read as another type than the one it holds. Reads and writes touch memory only;
// `commit` writes what changed since the last commit to the backend in one transaction. Nothing
// here throws or reports an error to the game: backend failures go to the log.
class ProgressStore {
 public:
  using WriteObserver = std::function<void(const std::string& key, const StoreValue& value)>;

  // Where the values are saved, as decided when the store opened.
  enum class Saving {
    to_file,    // to the database (one found damaged may have been set aside for a new one, or one
                // that failed to open is opened again at the commits)
    read_only,  // the database's values were loaded, but it cannot be written: changes are not saved
    nowhere,    // in memory for this run only
  };

  // A store backed by the SQLite database at `path`, loaded before this returns. Only a regular file
  // that opened, read whole and is not a sound progress database is damaged: it is moved aside
  // under a new name and replaced by an empty one. A database this user can read but not write is
  // loaded and never written. A file this user may write that fails to open (the disk failed a
  // call) is loaded read-only when there is anything to load, and opened again at later commits,
  // which save what waits. Anything else that cannot be used (a directory, a device or another
  // special file, a file this user cannot open or the disk cannot read, a database locked by another
  // process, a place where no database can be made, such as a directory that does not exist) is
  // left as it is, and the values stay in memory for this run. Each of these is logged and said in
  // `notice`. `log` must outlive the store.
  static std::unique_ptr<ProgressStore> open_file(const std::filesystem::path& path, platform::Log& log,
                                                  const FileAccess& access = {});
  // An empty store whose values live in memory only.
  static std::unique_ptr<ProgressStore> in_memory();
  // A store over any backend (memory when none is given), starting with the values that the backend
  // already holds. `log` may be null; otherwise it must outlive the store.
  static std::unique_ptr<ProgressStore> with_backend(std::unique_ptr<StoreBackend> backend,
                                                     std::vector<std::pair<std::string, StoreValue>> stored,
                                                     platform::Log* log);

  ProgressStore(const ProgressStore&) = delete;
  ProgressStore& operator=(const ProgressStore&) = delete;
  // Commits what is still uncommitted; what cannot be saved then is one error line with its number.
  ~ProgressStore();

  std::int32_t get_int(std::string_view key) const;
  float get_float(std::string_view key) const;
  std::string get_string(std::string_view key) const;
  // Whether the key holds this text (an absent key holds the empty one), without a copy of it.
  bool string_is(std::string_view key, std::string_view text) const;
  bool has(std::string_view key) const;

  void set_int(std::string_view key, std::int32_t value);
  void set_float(std::string_view key, float value);
  void set_string(std::string_view key, std::string_view value);

  // Writes every key changed since the last commit in one transaction; called at the end of every
  // frame and when the application goes to the background or quits. Returns false when the backend
  // failed: the values stay in memory and the next commit tries them again. The first failure of a
  // run of failures is logged at error level.
  bool commit();
  // Commits, waiting a bounded time for a lock another process holds, and then has the backend make
  // everything durable; for the moments the app goes to the background or quits. False when values
  // are still unsaved.
  bool flush();
  std::size_t uncommitted() const { return dirty_.size(); }
  // How many commits have written values to the backend: a host that keeps a copy of the database
  // elsewhere (the browser's storage) copies it again when this has moved.
  std::uint64_t commits_written() const { return commits_written_; }
  // Why the last commit failed; empty once one succeeds.
  const std::string& save_error() const { return save_error_; }
  // Why the last flush could not make the saved values safe from a power cut (they are safe from a
  // killed process); empty once one does.
  const std::string& durability_error() const { return durability_error_; }

  Saving saving() const { return saving_; }
  // What went wrong when the store opened, in plain words for the player: a database set aside as
  // damaged, or one that cannot be used or written, and what that means for the progress. Empty when
  // nothing did.
  const std::string& notice() const { return notice_; }

  // Called on every write, after the value is in memory.
  void set_write_observer(WriteObserver observer) { observer_ = std::move(observer); }
  // Called when a write leaves something to commit where nothing was (the frame end that commits
  // has work again). One observer at a time, known by its owner, which alone takes it away.
  void set_uncommitted_observer(const void* owner, std::function<void()> observer) {
    uncommitted_owner_ = owner;
    uncommitted_observer_ = std::move(observer);
  }
  void clear_uncommitted_observer(const void* owner) {
    if (uncommitted_owner_ == owner) set_uncommitted_observer(nullptr, nullptr);
  }

  // Every key with its value, sorted by key.
  std::vector<std::pair<std::string, StoreValue>> entries() const;

  // Where the values are saved ("memory" or the database file).
  std::string location() const { return backend_->location(); }

 private:
  struct Slot {
    StoreValue value;
    bool dirty = false;
  };
  // Lets reads look up a string_view without building a std::string.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return platform::name_hash(key); }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return platform::same_name(a, b); }
  };
  using Map = std::unordered_map<std::string, Slot, KeyHash, KeyEqual>;

  ProgressStore(std::unique_ptr<StoreBackend> backend, platform::Log* log);
  // The element of a key, or null. The game reads a few keys every frame; the elements found last
  // are kept by their key's hash, so such a read makes no division for the map's bucket.
  Map::value_type* element(std::string_view key) const;
  template <class T>
  const T* find(std::string_view key) const;
  void write(std::string_view key, StoreValue value);
  // `commit`; when the store is closing, a failure says how many values are lost.
  bool save(bool closing);

  std::unique_ptr<StoreBackend> backend_;
  platform::Log* log_;
  Map values_;
  struct Found {
    Map::value_type* element = nullptr;
    uint64_t hash = 0;
  };
  static constexpr size_t kFoundSlots = 64;
  mutable Found found_[kFoundSlots];  // by the low bits of the hash; an element never moves
  // Elements of `values_` changed since the last commit; the map keeps element addresses stable and
  // keys are never removed.
  std::vector<Map::value_type*> dirty_;
  std::vector<StoreEntryView> batch_;
  WriteObserver observer_;
  std::function<void()> uncommitted_observer_;
  const void* uncommitted_owner_ = nullptr;
  bool failing_ = false;
  std::uint64_t commits_written_ = 0;
  std::string save_error_;
  std::string durability_error_;
  Saving saving_ = Saving::to_file;
  std::string notice_;
};

// The default database: $XDG_DATA_HOME/drive/progress.db, else $HOME/.local/share/drive/progress.db.
// Empty when neither variable names an absolute directory. `open_file` does not create directories:
// the caller makes this one.
std::filesystem::path default_store_path();

}  // namespace core
