/*
 * Thin wrappers over the SQLite C interface that turn its status codes into bool or null results
 * for ReportStore.
 */
#include "sqlite_helpers.h"

namespace nvse::collector {
namespace {

constexpr int kBusyTimeoutMs = 5000;

}  // namespace

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    // After a failed prepare raw is null, and sqlite3_finalize accepts a null statement, so this
    // path needs no separate check.
    if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return Statement(raw);
}

bool BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so text may be destroyed before the statement
    // runs; the explicit length keeps any embedded zero bytes.
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool BindValue(sqlite3_stmt* statement, int index, std::int64_t value) {
    return sqlite3_bind_int64(statement, index, value) == SQLITE_OK;
}

bool BindValue(sqlite3_stmt* statement, int index, const std::string& value) {
    return BindText(statement, index, value);
}

bool BindValue(sqlite3_stmt* statement, int index, std::nullptr_t) {
    return sqlite3_bind_null(statement, index) == SQLITE_OK;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    // The text is fetched before the byte count so the size matches the text form of the value; a
    // NULL column gives an empty string.
    const auto* text = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), size) : "";
}

sqlite3* OpenDatabase(const std::string& path, std::string& reason) {
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        reason = db != nullptr ? sqlite3_errmsg(db) : "cannot open the database";
        sqlite3_close_v2(db);
        return nullptr;
    }
    // A locked database is retried for up to 5 s before a call fails; the result of the WAL switch
    // is ignored, so a file that keeps its journal mode still opens.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    Execute(db, "PRAGMA journal_mode=WAL");
    return db;
}

bool Execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace nvse::collector
