// Small helpers around the SQLite C interface: statements that finalize themselves, binding and
// reading text, opening a database for use from several threads.
#ifndef NVSE_COLLECTOR_SQLITE_HELPERS_H_
#define NVSE_COLLECTOR_SQLITE_HELPERS_H_

#include <sqlite3.h>

#include <memory>
#include <string>

namespace nvse::collector {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Null on failure (or when db is null).
Statement Prepare(sqlite3* db, const char* sql);
bool BindText(sqlite3_stmt* statement, int index, const std::string& text);
std::string ColumnText(sqlite3_stmt* statement, int column);
// Opens (creating when missing) a database file in write-ahead mode with a busy time-out; null
// with a reason on failure.
sqlite3* OpenDatabase(const std::string& path, std::string& reason);
bool Execute(sqlite3* db, const char* sql);

// Closes the database when it goes out of scope.
struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_SQLITE_HELPERS_H_
