#include "report_store.h"

#include <sqlite3.h>

#include <memory>

namespace nvse::collector {
namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS reports ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " received_at TEXT NOT NULL,"
    " remote_address TEXT NOT NULL,"
    " content_type TEXT NOT NULL,"
    " report_type TEXT NOT NULL,"
    " trn_uid TEXT NOT NULL,"
    " product_name TEXT NOT NULL,"
    " xml TEXT NOT NULL,"
    " payload_size INTEGER,"
    " payload_received_at TEXT)";

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return Statement(raw);
}

bool BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), size) : "";
}

}  // namespace

ReportStore::~ReportStore() {
    sqlite3_close_v2(db_);
}

bool ReportStore::Open(const std::string& path, std::string& reason) {
    const std::lock_guard lock(mutex_);
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        reason = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open the database";
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (!Execute(kSchema)) {
        reason = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

std::int64_t ReportStore::AddReport(const NewReport& report) {
    const std::lock_guard lock(mutex_);
    const Statement statement = Prepare(
        db_,
        "INSERT INTO reports (received_at, remote_address, content_type, report_type, trn_uid,"
        " product_name, xml) VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!statement || !BindText(statement.get(), 1, report.receivedAt) ||
        !BindText(statement.get(), 2, report.remoteAddress) ||
        !BindText(statement.get(), 3, report.contentType) ||
        !BindText(statement.get(), 4, report.reportType) ||
        !BindText(statement.get(), 5, report.trnUid) ||
        !BindText(statement.get(), 6, report.productName) ||
        !BindText(statement.get(), 7, report.xml) || sqlite3_step(statement.get()) != SQLITE_DONE) {
        return 0;
    }
    return sqlite3_last_insert_rowid(db_);
}

bool ReportStore::HasReport(std::int64_t id) {
    const std::lock_guard lock(mutex_);
    const Statement statement = Prepare(db_, "SELECT 1 FROM reports WHERE id = ?");
    return statement && sqlite3_bind_int64(statement.get(), 1, id) == SQLITE_OK &&
           sqlite3_step(statement.get()) == SQLITE_ROW;
}

bool ReportStore::SetPayload(std::int64_t id, std::uint64_t size, const std::string& receivedAt) {
    const std::lock_guard lock(mutex_);
    const Statement statement =
        Prepare(db_, "UPDATE reports SET payload_size = ?, payload_received_at = ? WHERE id = ?");
    return statement &&
           sqlite3_bind_int64(statement.get(), 1, static_cast<sqlite3_int64>(size)) == SQLITE_OK &&
           BindText(statement.get(), 2, receivedAt) &&
           sqlite3_bind_int64(statement.get(), 3, id) == SQLITE_OK &&
           sqlite3_step(statement.get()) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

std::optional<StoredReport> ReportStore::Find(std::int64_t id) {
    const std::lock_guard lock(mutex_);
    const Statement statement = Prepare(
        db_,
        "SELECT received_at, remote_address, content_type, report_type, trn_uid, product_name,"
        " xml, payload_size, payload_received_at FROM reports WHERE id = ?");
    if (!statement || sqlite3_bind_int64(statement.get(), 1, id) != SQLITE_OK ||
        sqlite3_step(statement.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    StoredReport stored;
    stored.id = id;
    auto& r = stored.report;
    r.receivedAt = ColumnText(statement.get(), 0);
    r.remoteAddress = ColumnText(statement.get(), 1);
    r.contentType = ColumnText(statement.get(), 2);
    r.reportType = ColumnText(statement.get(), 3);
    r.trnUid = ColumnText(statement.get(), 4);
    r.productName = ColumnText(statement.get(), 5);
    r.xml = ColumnText(statement.get(), 6);
    if (sqlite3_column_type(statement.get(), 7) != SQLITE_NULL) {
        stored.payloadSize = static_cast<std::uint64_t>(sqlite3_column_int64(statement.get(), 7));
    }
    stored.payloadReceivedAt = ColumnText(statement.get(), 8);
    return stored;
}

bool ReportStore::Execute(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace nvse::collector
