/*
 * Keeps the triage queue, per-report analyses and signature groups in SQLite tables next to the
 * reports table, whose rows supply received time, product and version. Open creates the schema and
 * requeues payloads that have no analysis. Queue, NextQueued and Requeue feed the worker. Save
 * writes an analysis in one transaction: it undoes the report's old group counts, upserts its
 * group and version counts, replaces its crashes row and removes it from the queue. Every public
 * method holds mutex_, and the private helpers run only inside Save's lock.
 */
#include "triage_store.h"

namespace nvse::collector {
namespace {

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS triage_queue ("
    " report_id INTEGER PRIMARY KEY, queued_at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS crash_groups ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, signature TEXT NOT NULL UNIQUE,"
    " exception TEXT NOT NULL, crashing_function TEXT NOT NULL,"
    " report_count INTEGER NOT NULL, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS crashes ("
    " report_id INTEGER PRIMARY KEY, walked INTEGER NOT NULL, reason TEXT NOT NULL,"
    " exception TEXT NOT NULL, signature TEXT NOT NULL, crashing_function TEXT NOT NULL,"
    " analysis TEXT NOT NULL, analyzed_at TEXT NOT NULL, group_id INTEGER,"
    " product_name TEXT NOT NULL DEFAULT '', product_version TEXT NOT NULL DEFAULT '',"
    " report_type TEXT NOT NULL DEFAULT '', received_at TEXT NOT NULL DEFAULT '');"
    // The report's product, version, type and time are copied next to its group so that a
    // filtered list of groups is read from one covering index.
    "CREATE INDEX IF NOT EXISTS crashes_by_product ON crashes"
    " (product_name, product_version, report_type, group_id, received_at);"
    "CREATE INDEX IF NOT EXISTS crashes_by_type ON crashes (report_type, group_id, received_at);"
    "CREATE TABLE IF NOT EXISTS group_versions ("
    " group_id INTEGER NOT NULL, product_version TEXT NOT NULL, report_count INTEGER NOT NULL,"
    " PRIMARY KEY (group_id, product_version));"
    "CREATE INDEX IF NOT EXISTS crashes_by_group ON crashes (group_id, report_id);"
    "CREATE INDEX IF NOT EXISTS groups_by_last_seen ON crash_groups (last_seen)";

// Takes a report's received time as the group's first and last seen.
constexpr char kUpsertGroup[] =
    "INSERT INTO crash_groups (signature, exception, crashing_function, report_count,"
    " first_seen, last_seen)"
    " SELECT ?1, ?2, ?3, 1, received_at, received_at FROM reports WHERE id = ?4"
    " ON CONFLICT (signature) DO UPDATE SET report_count = report_count + 1,"
    " first_seen = min(first_seen, excluded.first_seen),"
    " last_seen = max(last_seen, excluded.last_seen)";

// Runs at every open. It queues each report that has a stored payload and no crashes row, using
// its received time. OR IGNORE leaves an entry already queued with its own time.
constexpr char kRequeue[] =
    "INSERT OR IGNORE INTO triage_queue (report_id, queued_at)"
    " SELECT id, received_at FROM reports WHERE payload_size IS NOT NULL"
    " AND id NOT IN (SELECT report_id FROM crashes)";

// Every selected report counts, also one still queued.
constexpr char kRequeueSelected[] =
    "INSERT OR REPLACE INTO triage_queue (report_id, queued_at)"
    " SELECT id, ?1 FROM reports WHERE payload_size IS NOT NULL AND (?2"
    " OR id = ?3 OR id IN (SELECT report_id FROM crashes WHERE group_id = ?4))";

// When the report has no crashes row, the subquery gives NULL, the comparison matches nothing and
// the update changes no row, so a first analysis passes through unchanged.
constexpr char kLeaveGroup[] =
    "UPDATE crash_groups SET report_count = report_count - 1 WHERE id ="
    " (SELECT group_id FROM crashes WHERE report_id = ?1)";
constexpr char kLeaveVersion[] =
    "UPDATE group_versions SET report_count = report_count - 1 WHERE (group_id, product_version) ="
    " (SELECT group_id, product_version FROM crashes WHERE report_id = ?1)";

// Counts the report under its product version within the group. The version comes from the reports
// row, so a missing report inserts nothing.
constexpr char kUpsertVersion[] =
    "INSERT INTO group_versions (group_id, product_version, report_count)"
    " SELECT ?1, product_version, 1 FROM reports WHERE id = ?2"
    " ON CONFLICT (group_id, product_version) DO UPDATE SET report_count = report_count + 1";

}  // namespace

bool TriageStore::Open(const std::string& path, std::string& reason) {
    const std::lock_guard lock(mutex_);
    db_.reset(OpenDatabase(path, reason));
    if (!db_) {
        return false;
    }
    // Analyses can be made again: their commits need not wait for the disk. A queue entry a
    // power loss takes is put back from the payloads that have no analysis.
    Execute(db_.get(), "PRAGMA synchronous=NORMAL");
    // Both statements are idempotent (IF NOT EXISTS, OR IGNORE), so reopening an existing database
    // only refills the queue.
    if (!Execute(db_.get(), kSchema) || !Execute(db_.get(), kRequeue)) {
        reason = sqlite3_errmsg(db_.get());
        return false;
    }
    return true;
}

bool TriageStore::Queue(std::int64_t reportId, const std::string& at) {
    const std::lock_guard lock(mutex_);
    return RunBound(db_.get(),
                    "INSERT OR REPLACE INTO triage_queue (report_id, queued_at) VALUES (?, ?)",
                    reportId, at);
}

std::optional<std::int64_t> TriageStore::NextQueued() {
    const std::lock_guard lock(mutex_);
    // Oldest here means the lowest report ID, not the earliest queued_at.
    const Statement statement =
        Prepare(db_.get(), "SELECT report_id FROM triage_queue ORDER BY report_id LIMIT 1");
    if (!FirstRow(statement)) {
        return std::nullopt;
    }
    return sqlite3_column_int64(statement.get(), 0);
}

std::int64_t TriageStore::QueuedCount() {
    const std::lock_guard lock(mutex_);
    const Statement statement = Prepare(db_.get(), "SELECT count(*) FROM triage_queue");
    return FirstRow(statement) ? sqlite3_column_int64(statement.get(), 0) : 0;
}

std::optional<std::int64_t> TriageStore::Requeue(const Reanalysis& which, const std::string& at) {
    const std::lock_guard lock(mutex_);
    // The flag is bound as an integer, so a true ?2 alone selects every report with a payload;
    // otherwise a report matches by its ID or by its analysed group. Because the entries are
    // replaced, a group of three reports with one still queued gives 3.
    if (!RunBound(db_.get(), kRequeueSelected, at, std::int64_t{which.all}, which.reportId,
                  which.groupId)) {
        return std::nullopt;
    }
    return sqlite3_changes(db_.get());
}

bool TriageStore::LeaveGroup(std::int64_t reportId) {
    // Decrements the group count, then the group-version count. Both read the old group_id and
    // version from crashes, so this must run before SaveRecord replaces that row.
    for (const char* sql : {kLeaveGroup, kLeaveVersion}) {
        if (!RunBound(db_.get(), sql, reportId)) {
            return false;
        }
    }
    return true;
}

bool TriageStore::Save(const CrashRecord& record) {
    const std::lock_guard lock(mutex_);
    if (!Execute(db_.get(), "BEGIN IMMEDIATE")) {
        return false;
    }
    // A report analysed again leaves its former group first.
    if (!LeaveGroup(record.reportId)) {
        Execute(db_.get(), "ROLLBACK");
        return false;
    }
    // An empty signature (a stack that was not walked) is filed in no group: 0 becomes a NULL
    // group_id through nullif. A -1 from FileInGroup means failure and leads to a rollback.
    const std::int64_t groupId = record.signature.empty() ? 0 : FileInGroup(record);
    // Short-circuiting stops at the first failing step. Any failure also rolls back LeaveGroup's
    // decrements, so the counts stay as they were.
    const bool saved = groupId >= 0 && SaveRecord(record, groupId) && Dequeue(record.reportId);
    Execute(db_.get(), saved ? "COMMIT" : "ROLLBACK");
    return saved;
}

std::int64_t TriageStore::FileInGroup(const CrashRecord& record) {
    // First and last seen widen to cover the report's received time. For example, a group seen
    // from t2 to t5 that gets a report at t1 then spans t1 to t5.
    if (!RunBound(db_.get(), kUpsertGroup, record.signature, record.exception,
                  record.crashingFunction, record.reportId)) {
        return -1;
    }
    // The id is read back by signature because, after an upsert that updated rather than inserted,
    // the last insert rowid does not name the group.
    const Statement find = PrepareBound(
        db_.get(), "SELECT id FROM crash_groups WHERE signature = ?", record.signature);
    if (!FirstRow(find)) {
        return -1;
    }
    const std::int64_t groupId = sqlite3_column_int64(find.get(), 0);
    return RunBound(db_.get(), kUpsertVersion, groupId, record.reportId) ? groupId : -1;
}

bool TriageStore::SaveRecord(const CrashRecord& record, std::int64_t groupId) {
    // Copies product, version, type and received time from the reports row so the covering indexes
    // can filter groups. With no such row nothing is inserted and the change-count check fails.
    const Statement statement = PrepareBound(
        db_.get(),
        "INSERT OR REPLACE INTO crashes (report_id, walked, reason, exception, signature,"
        " crashing_function, analysis, analyzed_at, group_id, product_name, product_version,"
        " report_type, received_at) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, nullif(?9, 0),"
        " product_name, product_version, report_type, received_at FROM reports WHERE id = ?1",
        record.reportId, std::int64_t{record.walked}, record.reason, record.exception,
        record.signature, record.crashingFunction, record.analysis, record.analyzedAt, groupId);
    return statement && sqlite3_step(statement.get()) == SQLITE_DONE &&
           sqlite3_changes(db_.get()) == 1;
}

std::optional<CrashRecord> TriageStore::Find(std::int64_t reportId) {
    const std::lock_guard lock(mutex_);
    const Statement statement = PrepareBound(
        db_.get(),
        "SELECT walked, reason, exception, signature, crashing_function, analysis, analyzed_at"
        " FROM crashes WHERE report_id = ?",
        reportId);
    if (!FirstRow(statement)) {
        return std::nullopt;
    }
    sqlite3_stmt* s = statement.get();
    CrashRecord record;
    record.reportId = reportId;
    record.walked = sqlite3_column_int(s, 0) != 0;
    record.reason = ColumnText(s, 1);
    record.exception = ColumnText(s, 2);
    record.signature = ColumnText(s, 3);
    record.crashingFunction = ColumnText(s, 4);
    record.analysis = ColumnText(s, 5);
    record.analyzedAt = ColumnText(s, 6);
    return record;
}

bool TriageStore::Dequeue(std::int64_t reportId) {
    return RunBound(db_.get(), "DELETE FROM triage_queue WHERE report_id = ?", reportId);
}

}  // namespace nvse::collector
