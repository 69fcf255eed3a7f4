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
  enum class Failure {
    none,
    damaged,  // unreadable, not ours or damaged: the file should be set aside
    in_use,   // locked by another process: the file may be sound and is left alone
  };
  std::unique_ptr<StoreBackend> backend;  // set when `failure` is none
  std::vector<std::pair<std::string, StoreValue>> stored;
  Failure failure = Failure::none;
  std::string problem;  // completes "<path> ...", e.g. "is not an SQLite database (...)"
};

// Opens the database at `path`, creating it when the file is missing or empty, and reads every
// value. A file that fails the checks is not modified.
SqliteOpenResult open_sqlite_database(const std::filesystem::path& path);

// Moves the database and its journal files to "<path>.damaged-N" with the first N for which none of
// those names exists; an existing file is never replaced. Returns the new name, or an empty path
// with `error` set.
std::filesystem::path set_database_aside(const std::filesystem::path& path, std::string& error);

}  // namespace core
