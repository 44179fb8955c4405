/*
 * Keeps reports in one SQLite table, reports, reached through ReportStore. Open must succeed
 * first: it opens the file, creates the table, adds a column the file may lack, then builds the
 * indexes. Each public method takes mutex_ and runs one prepared statement on the shared db_
 * handle, so calls from several threads run one at a time. AddReport inserts a row whose payload
 * columns stay NULL until SetPayload fills them.
 */
#include "report_store.h"

#include <sqlite3.h>

#include <memory>

#include "sqlite_helpers.h"

namespace nvse::collector {
namespace {

// payload_size and payload_received_at may be NULL, marking a report with no payload yet;
// product_version has a default so rows already in the table get an empty text when the column is
// added.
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
    " payload_received_at TEXT,"
    " product_version TEXT NOT NULL DEFAULT '')";

// Both statements go through one sqlite3_exec call, which runs them in turn; the first index names
// product_version, so this must run after AddMissingColumns.
constexpr char kIndexes[] =
    "CREATE INDEX IF NOT EXISTS reports_by_product ON reports (product_name, product_version);"
    "CREATE INDEX IF NOT EXISTS reports_by_type ON reports (report_type)";

}  // namespace

// sqlite3_close_v2 is a no-op for a null handle, so a store that was never opened can still be
// destroyed.
ReportStore::~ReportStore() {
    sqlite3_close_v2(db_);
}

bool ReportStore::Open(const std::string& path, std::string& reason) {
    const std::lock_guard lock(mutex_);
    db_ = OpenDatabase(path, reason);
    if (db_ == nullptr) {
        return false;
    }
    // CREATE TABLE IF NOT EXISTS leaves an existing table unchanged, so a table lacking
    // product_version needs the ALTER before the index on that column can be built.
    if (!Execute(kSchema) || !AddMissingColumns() || !Execute(kIndexes)) {
        reason = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool ReportStore::AddMissingColumns() {
    // Preparing a query that names the column fails when the column is missing, and LIMIT 0 reads
    // nothing; only in that case is the column added.
    const Statement statement = Prepare(db_, "SELECT product_version FROM reports LIMIT 0");
    return statement || Execute(
                            "ALTER TABLE reports ADD COLUMN product_version TEXT NOT NULL"
                            " DEFAULT ''");
}

std::int64_t ReportStore::AddReport(const NewReport& report) {
    const std::lock_guard lock(mutex_);
    const Statement statement = Prepare(
        db_,
        "INSERT INTO reports (received_at, remote_address, content_type, report_type, trn_uid,"
        " product_name, xml, product_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // Parameters are bound 1 to 8 in the order of the column list; any failed bind or step gives
    // 0, which AUTOINCREMENT never hands out as an ID.
    if (!statement || !BindText(statement.get(), 1, report.receivedAt) ||
        !BindText(statement.get(), 2, report.remoteAddress) ||
        !BindText(statement.get(), 3, report.contentType) ||
        !BindText(statement.get(), 4, report.reportType) ||
        !BindText(statement.get(), 5, report.trnUid) ||
        !BindText(statement.get(), 6, report.productName) ||
        !BindText(statement.get(), 7, report.xml) ||
        !BindText(statement.get(), 8, report.productVersion) ||
        sqlite3_step(statement.get()) != SQLITE_DONE) {
        return 0;
    }
    // Read while the mutex is still held, so no other insert through this store can run between
    // the step and this call.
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
    // sqlite3_changes must be exactly 1, so an ID with no row gives false even though the UPDATE
    // itself succeeded.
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
        " xml, payload_size, payload_received_at, product_version FROM reports WHERE id = ?");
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
    // A NULL payload_size leaves payloadSize empty, which is how a caller tells that no payload is
    // stored; a NULL payload_received_at reads as an empty string.
    if (sqlite3_column_type(statement.get(), 7) != SQLITE_NULL) {
        stored.payloadSize = static_cast<std::uint64_t>(sqlite3_column_int64(statement.get(), 7));
    }
    stored.payloadReceivedAt = ColumnText(statement.get(), 8);
    r.productVersion = ColumnText(statement.get(), 9);
    return stored;
}

bool ReportStore::Execute(const char* sql) {
    return collector::Execute(db_, sql);
}

}  // namespace nvse::collector
