#pragma once
// The keys and values (as text) a progress database holds, read as another program would once the
// game has gone; with `integrity`, also what `PRAGMA integrity_check` says ("ok"), or why the file
// could not be opened.

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

inline std::map<std::string, std::string> stored_values(const std::filesystem::path& file,
                                                        std::string* integrity = nullptr) {
  std::map<std::string, std::string> values;
  sqlite3* db = nullptr;
  // Read-write, so that a log left by a killed process is read as SQLite recovers it.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    if (integrity) *integrity = std::string("cannot open: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return values;
  }
  if (integrity) {
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    integrity->clear();
    while (sqlite3_step(check) == SQLITE_ROW)
      *integrity += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
  }
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM progress", -1, &select, nullptr) == SQLITE_OK) {
    while (sqlite3_step(select) == SQLITE_ROW) {
      values[reinterpret_cast<const char*>(sqlite3_column_text(select, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return values;
}
