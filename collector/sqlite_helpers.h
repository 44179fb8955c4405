// Small helpers around the SQLite C interface: statements that finalize themselves, binding and
// reading text, opening a database for use from several threads.
#ifndef NVSE_COLLECTOR_SQLITE_HELPERS_H_
#define NVSE_COLLECTOR_SQLITE_HELPERS_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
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

// One parameter: a number, a text, or NULL.
bool BindValue(sqlite3_stmt* statement, int index, std::int64_t value);
bool BindValue(sqlite3_stmt* statement, int index, const std::string& value);
bool BindValue(sqlite3_stmt* statement, int index, std::nullptr_t);

// sql prepared with the values bound to its parameters 1, 2, ... in turn; null on failure.
template <typename... Values>
Statement PrepareBound(sqlite3* db, const char* sql, const Values&... values) {
    Statement statement = Prepare(db, sql);
    int index = 0;
    if (!statement || !(BindValue(statement.get(), ++index, values) && ...)) {
        return nullptr;
    }
    return statement;
}

// Runs a statement that gives no rows, with the values bound; true when it ran to its end.
template <typename... Values>
bool RunBound(sqlite3* db, const char* sql, const Values&... values) {
    const Statement statement = PrepareBound(db, sql, values...);
    return statement && sqlite3_step(statement.get()) == SQLITE_DONE;
}

// Steps to the first row; true when there is one.
inline bool FirstRow(const Statement& statement) {
    return statement && sqlite3_step(statement.get()) == SQLITE_ROW;
}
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
