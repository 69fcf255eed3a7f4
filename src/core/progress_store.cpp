/*
 * Keeps game values in a map and passes the changed ones to a backend in batches. Opening a file
 * picks the backend and the starting values; each setter then goes through one write path that
 * marks changed elements dirty and lists them. A save sends that list and clears it only if the
 * backend accepts it, so a failed save is repeated with whatever was added since. The dirty list
 * and the lookup cache hold pointers into the map, so elements must never be erased.
 */
#include "core/progress_store.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "core/sqlite_backend.h"

namespace core {
namespace {

// Equal values leave a key clean; floats compare by their bits, so NaN equals itself and -0.0f
// differs from 0.0f.
bool same_value(const StoreValue& a, const StoreValue& b) {
  // A change of type counts as a change, and the std::get below relies on both sides holding a
  // float.
  if (a.index() != b.index()) return false;
  if (const auto* f = std::get_if<float>(&a)) {
    return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  }
  return a == b;
}

}  // namespace

std::string to_text(const StoreValue& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
  if (const auto* f = std::get_if<float>(&value)) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *f).ptr;
    return std::string(buffer, end);
  }
  return std::get<std::string>(value);
}

bool MemoryBackend::write(std::span<const StoreEntryView> entries, std::string& /*error*/) {
  for (const StoreEntryView& entry : entries) values_.insert_or_assign(std::string(entry.key), entry.value);
  return true;
}

std::unique_ptr<ProgressStore> ProgressStore::open_file(const std::filesystem::path& path, platform::Log& log,
                                                        const FileAccess& access) {
  using Outcome = SqliteOpenResult::Outcome;
  // Each way of opening ends here. A result without a backend gets a memory one, so the store can
  // always be written to, and a notice is both logged and kept for the player.
  auto made = [&](SqliteOpenResult& result, Saving saving, std::string notice) {
    if (!result.backend) result.backend = std::make_unique<MemoryBackend>();
    auto store = with_backend(std::move(result.backend), std::move(result.stored), &log);
    store->saving_ = saving;
    if (!notice.empty()) log.error("progress store: " + notice);
    store->notice_ = std::move(notice);
    return store;
  };
  const std::string kNotSaved = "; progress is kept in memory for this run and will not be saved";
  SqliteOpenResult nothing;
  if (path.empty()) {
    return made(nothing, Saving::nowhere,
                "there is no data directory (neither XDG_DATA_HOME nor HOME is set)" + kNotSaved);
  }

  SqliteOpenResult first = open_sqlite_database(path, access);
  const std::string problem = path.string() + " " + first.problem;
  switch (first.outcome) {
    case Outcome::writable:
      return made(first, Saving::to_file, "");
    case Outcome::read_only:
      return made(first, Saving::read_only,
                  problem + "; its progress is loaded, but changes will not be saved");
    case Outcome::reopening:
      return made(first, Saving::to_file,
                  problem + (first.stored.empty()
                                 ? "; progress is kept in memory and saved to it as soon as it opens"
                                 : "; its progress is loaded, and changes are kept in memory and saved to it "
                                   "as soon as it opens for writing"));
    case Outcome::in_use:
    case Outcome::unusable:
      // Passes the blank result rather than the first one, so the store starts empty and in
      // memory.
      return made(nothing, Saving::nowhere, problem + kNotSaved);
    case Outcome::damaged:
      break;
  }

  std::string error;
  const std::filesystem::path aside = set_database_aside(path, error);
  if (aside.empty()) {
    return made(nothing, Saving::nowhere,
                problem + "; it could not be set aside (" + error + ")" + kNotSaved);
  }
  const std::string aside_note = "; it is set aside as " + aside.string();
  // The damaged file has been moved away, so the same path can now take a new database.
  SqliteOpenResult fresh = open_sqlite_database(path, access);
  if (fresh.outcome != Outcome::writable) {
    return made(nothing, Saving::nowhere,
                problem + aside_note + ", but no new database could be made there (" + fresh.problem + ")" +
                    kNotSaved);
  }
  return made(fresh, Saving::to_file, problem + aside_note + " and progress starts afresh");
}

std::unique_ptr<ProgressStore> ProgressStore::in_memory() {
  auto store = with_backend(std::make_unique<MemoryBackend>(), {}, nullptr);
  store->saving_ = Saving::nowhere;
  return store;
}

std::unique_ptr<ProgressStore> ProgressStore::with_backend(
    std::unique_ptr<StoreBackend> backend, std::vector<std::pair<std::string, StoreValue>> stored,
    platform::Log* log) {
  if (!backend) backend = std::make_unique<MemoryBackend>();
  std::unique_ptr<ProgressStore> store(new ProgressStore(std::move(backend), log));
  // Loaded values start clean and are not written back. If a key occurs twice, the later value
  // wins.
  for (auto& [key, value] : stored) store->values_.insert_or_assign(std::move(key), Slot{std::move(value)});
  return store;
}

ProgressStore::ProgressStore(std::unique_ptr<StoreBackend> backend, platform::Log* log)
    : backend_(std::move(backend)), log_(log) {}

ProgressStore::~ProgressStore() {
  save(/*closing=*/true);
}

// Looks in one cache slot before searching the map. Hashes 66 and 130 both fall into slot 2 of 64,
// so the stored hash and the name are compared, and a clash merely replaces the slot. Absent keys
// are not cached, so a key added later is found. Even a const read may change a slot, so
// concurrent reads would need a lock.
ProgressStore::Map::value_type* ProgressStore::element(std::string_view key) const {
  const uint64_t hash = platform::name_hash(key);
  Found& found = found_[hash % kFoundSlots];
  if (found.element && found.hash == hash && platform::same_name(found.element->first, key))
    return found.element;
  const auto it = values_.find(key);
  if (it == values_.end()) return nullptr;
  // The map's elements are its own; the store changes them only through its writes.
  found = {const_cast<Map::value_type*>(&*it), hash};
  return found.element;
}

template <class T>
const T* ProgressStore::find(std::string_view key) const {
  const Map::value_type* e = element(key);
  // Gives null for a value of another type as well as for an absent key, which is how the getters
  // reach their defaults.
  return e ? std::get_if<T>(&e->second.value) : nullptr;
}

std::int32_t ProgressStore::get_int(std::string_view key) const {
  const auto* value = find<std::int32_t>(key);
  return value ? *value : 0;
}

float ProgressStore::get_float(std::string_view key) const {
  const auto* value = find<float>(key);
  return value ? *value : 0.0f;
}

std::string ProgressStore::get_string(std::string_view key) const {
  const auto* value = find<std::string>(key);
  return value ? *value : std::string();
}

bool ProgressStore::string_is(std::string_view key, std::string_view text) const {
  const auto* value = find<std::string>(key);
  // A key holding a number is treated like an absent one: it matches only the empty text.
  return value ? *value == text : text.empty();
}

bool ProgressStore::has(std::string_view key) const {
  return element(key) != nullptr;
}

void ProgressStore::set_int(std::string_view key, std::int32_t value) {
  write(key, value);
}

void ProgressStore::set_float(std::string_view key, float value) {
  write(key, value);
}

void ProgressStore::set_string(std::string_view key, std::string_view value) {
  write(key, std::string(value));
}

void ProgressStore::write(std::string_view key, StoreValue value) {
  Map::value_type* it = element(key);
  const bool added = it == nullptr;
  // A new slot holds the integer 0, the variant's first alternative. Setting a new key to 0 would
  // therefore look unchanged, which is why an added key is marked dirty without comparing.
  if (added) it = &*values_.emplace(std::string(key), Slot{}).first;
  Slot& slot = it->second;
  // Rewriting the value a key already holds leaves nothing to save.
  if (added || !same_value(slot.value, value)) {
    slot.value = std::move(value);
    // The flag keeps an element in the list once, however often it is written before a commit.
    // Going from 3 to 5 and back to 3 still leaves it listed, and 3 is saved again.
    if (!slot.dirty) {
      slot.dirty = true;
      dirty_.push_back(it);
      // Fires only when the list goes from empty to one element. After a failed commit the list
      // stays filled, so later writes do not fire it and the caller has to keep retrying by
      // itself.
      if (dirty_.size() == 1 && uncommitted_observer_) uncommitted_observer_();
    }
  }
  // Runs for unchanged values too, unlike the dirty marking above.
  if (observer_) observer_(it->first, slot.value);
}

bool ProgressStore::flush() {
  // Patience covers only the commit and is switched off before any return, so frame-end commits do
  // not wait for a lock.
  backend_->set_patient(true);
  const bool saved = commit();
  backend_->set_patient(false);
  if (!saved) return false;
  std::string error;
  // Reached even when nothing was dirty, because earlier commits wrote their values without a
  // sync. A failure here also makes the flush return false, though the values are already written.
  if (backend_->sync(error)) {
    durability_error_.clear();
    return true;
  }
  durability_error_ = error;
  if (log_)
    log_->error("progress store: could not make " + backend_->location() + " durable (" + error + ")");
  return false;
}

bool ProgressStore::commit() {
  return save(/*closing=*/false);
}

bool ProgressStore::save(bool closing) {
  if (dirty_.empty()) return true;
  batch_.clear();
  // The batch refers to the map's own keys and values without copying them, so it is valid only
  // until the next store write. The vector is kept as a member to reuse its memory.
  for (const Map::value_type* element : dirty_) batch_.push_back({element->first, element->second.value});
  std::string error;
  if (!backend_->write(batch_, error)) {
    save_error_ = error;
    const std::string count = std::to_string(dirty_.size());
    // The closing message is logged even during a run of failures already reported, since no later
    // commit can save these values.
    if (closing && log_) {
      log_->error("progress store: " + count + " values could not be saved to " + backend_->location() +
                  " (" + error + ") and are lost");
    } else if (!failing_ && log_) {
      log_->error("progress store: could not save " + count + " values to " + backend_->location() + " (" +
                  error + "); they are kept in memory and saved later");
    }
    failing_ = true;
    return false;
  }
  if (failing_ && log_) log_->info("progress store: saving to " + backend_->location() + " works again");
  failing_ = false;
  save_error_.clear();
  // Flags and list are cleared together: an element is flagged exactly while it is listed. Leaving
  // a flag set would keep later changes to that key from being saved.
  for (Map::value_type* element : dirty_) element->second.dirty = false;
  dirty_.clear();
  ++commits_written_;
  return true;
}

std::vector<std::pair<std::string, StoreValue>> ProgressStore::entries() const {
  std::vector<std::pair<std::string, StoreValue>> all;
  all.reserve(values_.size());
  for (const auto& [key, slot] : values_) all.emplace_back(key, slot.value);
  // The map has no useful order of its own. Keys are unique, so comparing them alone gives a fixed
  // result.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return all;
}

std::filesystem::path default_store_path() {
  auto absolute_dir = [](const char* name) -> std::filesystem::path {
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    std::filesystem::path dir(value);
    // A relative path counts as unset. With XDG_DATA_HOME as "data" and HOME as "/home/u", the
    // result is /home/u/.local/share/drive/progress.db.
    return dir.is_absolute() ? dir : std::filesystem::path();
  };
  std::filesystem::path base = absolute_dir("XDG_DATA_HOME");
  if (base.empty()) {
    const std::filesystem::path home = absolute_dir("HOME");
    if (home.empty()) return {};
    base = home / ".local" / "share";
  }
  return base / "drive" / "progress.db";
}

}  // namespace core
