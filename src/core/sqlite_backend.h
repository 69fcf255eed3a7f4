#pragma once
// The progress store's SQLite database: one table of key, type and value, marked with the game's
// application id and schema version.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/progress_store.h"

namespace core {

struct SqliteOpenResult {
  enum class Outcome {
    writable,   // the values are loaded and `backend` saves to the file
    read_only,  // the values are loaded, but this user cannot write the file or its directory
    damaged,    // a regular file that opened and failed the checks: it may be set aside
    in_use,     // locked by another process: the file may be sound and is left alone
    unusable,   // not a regular file, or one this user cannot open: it is left alone
    // a call failed while opening a file this user may write: `stored` holds what the file holds
    // (nothing when it is missing or empty), and `backend` opens it at its first write
    reopening,
  };
  Outcome outcome = Outcome::writable;
  std::unique_ptr<StoreBackend> backend;  // set when `outcome` is writable or reopening
  std::vector<std::pair<std::string, StoreValue>> stored;
  std::string problem;  // completes "<path> ...", e.g. "is not an SQLite database (...)"
};

// Opens the database at `path`, creating it when the file is missing or empty, and reads every
// value. A database that cannot be written is read without writing anything. A file that fails
// the checks is not modified, and what is not a regular file is never opened.
SqliteOpenResult open_sqlite_database(const std::filesystem::path& path, const FileAccess& access = {});

// Moves the database and its journal files to "<path>.damaged-N" with the first N for which none of
// those names exists; an existing file is never replaced, and only a regular file is moved. Returns
// the new name, or an empty path with `error` set.
std::filesystem::path set_database_aside(const std::filesystem::path& path, std::string& error);

}  // namespace core
