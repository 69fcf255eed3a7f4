#pragma once
// What a file's status says of its contents without reading them. A file found to hold a known text
// has its stamp recorded (device, inode, size, modification and change times to the nanosecond); while
// a later stat gives the same stamp, the file still holds that text. Writing a file changes its change
// time, and no user can set that back, so an edit is noticed however its size and modification time
// are put back; a file replaced by another has another inode.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace session {

struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  static FileStamp of(const struct stat& status);
  bool operator==(const FileStamp&) const = default;
};

// The hash that names a text in the stamps (64-bit FNV-1a): the drive program's build computes it
// for every text it compiles in.
constexpr uint64_t text_hash(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// Stamps of files found to hold a text (by its hash), kept in one file between runs. Whatever is
// wrong with that file (missing, unreadable, of another form, torn) only costs a look at the contents:
// it vouches for nothing then, and is written anew.
class FileStamps {
 public:
  // The stamps kept in `file`; an empty path keeps none.
  explicit FileStamps(std::filesystem::path file);

  // $XDG_CACHE_HOME/drive/scene-stamps, else ~/.cache/drive/scene-stamps; empty when neither
  // XDG_CACHE_HOME nor HOME is an absolute path.
  static std::filesystem::path default_file();

  // True when a file of this stamp was found to hold the text of `hash`.
  bool vouches(const FileStamp& stamp, uint64_t hash);
  // A file of this stamp holds the text of `hash`; `compared_at` is when its status was taken for the
  // comparison (CLOCK_REALTIME, in nanoseconds). A file changed within two seconds of that is not
  // recorded: an edit in the same tick of the file system's clock could leave its stamp as it was.
  void record(const FileStamp& stamp, uint64_t hash, int64_t compared_at);
  // Writes the stamps when some were recorded since the last save (to a new file put in place of the
  // old, so that a reader never sees half of it). False when it could not be written.
  bool save();

  // The most stamps the file keeps: the newest, others dropped (a file of them is compared again).
  static constexpr size_t kMostKept = 64;

 private:
  struct Entry {
    uint64_t hash;
    FileStamp stamp;
  };
  void load();

  std::filesystem::path file_;
  bool loaded_ = false;
  bool changed_ = false;
  std::vector<Entry> entries_;  // newest first
};

// The current time as `FileStamps::record` takes it.
int64_t realtime_ns();

}  // namespace session
