#include "session/file_stamps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace session {

namespace fs = std::filesystem;

namespace {

// The file: this mark, then one record of six 64-bit numbers (hash, device, inode, size, modified,
// changed) for each stamp, in the machine's byte order (the file is only ever read where it is
// written).
constexpr std::array<char, 8> kMark = {'d', 'r', 'v', 's', 't', 'm', 'p', '1'};
constexpr size_t kRecord = 6 * sizeof(uint64_t);

int64_t nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

fs::path absolute_from(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value) return {};
  fs::path dir(value);
  return dir.is_absolute() ? dir : fs::path();
}

}  // namespace

FileStamp FileStamp::of(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<int64_t>(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

int64_t realtime_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

FileStamps::FileStamps(fs::path file) : file_(std::move(file)) {}

fs::path FileStamps::default_file() {
  fs::path base = absolute_from("XDG_CACHE_HOME");
  if (base.empty()) {
    const fs::path home = absolute_from("HOME");
    if (home.empty()) return {};
    base = home / ".cache";
  }
  return base / "drive" / "scene-stamps";
}

void FileStamps::load() {
  loaded_ = true;
  if (file_.empty()) return;
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::array<char, kMark.size() + kMostKept * kRecord + 1> bytes;
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Anything but the mark and whole records, no more of them than are kept, is not this file's form.
  if (got < kMark.size() || got == bytes.size() || (got - kMark.size()) % kRecord != 0 ||
      !std::equal(kMark.begin(), kMark.end(), bytes.begin()))
    return;
  for (size_t at = kMark.size(); at < got; at += kRecord) {
    uint64_t n[6];
    std::memcpy(n, bytes.data() + at, sizeof n);
    Entry e{n[0],
            {n[1], n[2], static_cast<int64_t>(n[3]), static_cast<int64_t>(n[4]), static_cast<int64_t>(n[5])}};
    entries_.push_back(e);
  }
}

bool FileStamps::vouches(const FileStamp& stamp, uint64_t hash) {
  if (!loaded_) load();
  // No file has inode 0: a record of zeros (a torn write) vouches for nothing.
  if (stamp.inode == 0) return false;
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.hash == hash && e.stamp == stamp; });
}

void FileStamps::record(const FileStamp& stamp, uint64_t hash, int64_t compared_at) {
  // Two seconds: the coarsest clock of a file system in use (FAT's) ticks every two.
  constexpr int64_t kSettled = 2'000'000'000;
  if (file_.empty() || stamp.inode == 0 || stamp.changed_ns > compared_at - kSettled ||
      stamp.modified_ns > compared_at - kSettled)
    return;
  if (!loaded_) load();
  // One stamp for each file: the file's older one, and any for its inode, are gone with its change.
  std::erase_if(entries_, [&](const Entry& e) {
    return e.stamp.device == stamp.device && e.stamp.inode == stamp.inode;
  });
  entries_.insert(entries_.begin(), Entry{hash, stamp});
  if (entries_.size() > kMostKept) entries_.resize(kMostKept);
  changed_ = true;
}

bool FileStamps::save() {
  if (!changed_) return true;
  changed_ = false;
  std::string bytes(kMark.begin(), kMark.end());
  for (const Entry& e : entries_) {
    const uint64_t n[6] = {e.hash,
                           e.stamp.device,
                           e.stamp.inode,
                           static_cast<uint64_t>(e.stamp.size),
                           static_cast<uint64_t>(e.stamp.modified_ns),
                           static_cast<uint64_t>(e.stamp.changed_ns)};
    bytes.append(reinterpret_cast<const char*>(n), sizeof n);
  }
  std::error_code ignored;
  fs::create_directories(file_.parent_path(), ignored);
  std::string temporary = file_.string() + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = platform::write_all(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (written && closed && ::rename(temporary.c_str(), file_.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace session
