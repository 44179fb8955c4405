/*
 * Answers the page queries over one SQLite connection, and each public call holds the mutex for
 * its whole run. Without a filter, groups are read from their stored counters. With a filter,
 * counts and first and last times are computed from the matching crash rows, paged, and then
 * joined to the groups. Both paths end in ReadGroups, which fills GroupRow values and then runs
 * one more query per group for its versions.
 */
#include "crash_browser.h"

namespace nvse::collector {
namespace {

constexpr char kAllGroups[] =
    "SELECT id, signature, exception, crashing_function, report_count, first_seen, last_seen"
    " FROM crash_groups WHERE report_count > 0 ORDER BY last_seen DESC, id DESC LIMIT ? OFFSET ?";

// With a filter the counts and times are those of the matching reports only, read from the
// covering indexes of the crashes table.
std::string FilteredGroups(const GroupFilter& filter) {
    // Starting from "WHERE 1" lets each filter that is set append an AND term, so a product alone
    // gives " WHERE 1 AND product_name = :product".
    std::string where = " WHERE 1";
    where += filter.product.empty() ? "" : " AND product_name = :product";
    where += filter.version.empty() ? "" : " AND product_version = :version";
    where += filter.reportType.empty() ? "" : " AND report_type = :type";
    // LIMIT and OFFSET act inside the subquery, so a page counts groups, not crash rows. The order
    // is repeated outside because a join need not keep it. The id breaks ties between equal times,
    // so pages neither overlap nor skip a group.
    return "SELECT g.id, g.signature, g.exception, g.crashing_function, f.reports, f.first,"
           " f.last FROM (SELECT group_id, count(*) AS reports, min(received_at) AS first,"
           " max(received_at) AS last FROM crashes" +
           where +
           " AND group_id IS NOT NULL GROUP BY group_id ORDER BY last DESC, group_id DESC"
           " LIMIT :limit OFFSET :skip) f"
           " JOIN crash_groups g ON g.id = f.group_id ORDER BY f.last DESC, g.id DESC";
}

// A filter field left empty has no placeholder in the SQL, so its index is 0 and nothing is bound.
void BindNamed(sqlite3_stmt* statement, const char* name, const std::string& value) {
    const int index = sqlite3_bind_parameter_index(statement, name);
    if (index > 0) {
        BindText(statement, index, value);
    }
}

}  // namespace

bool CrashBrowser::Open(const std::string& path, std::string& reason) {
    const std::lock_guard lock(mutex_);
    // Any earlier connection is replaced; the result is false when OpenDatabase gives none.
    db_.reset(OpenDatabase(path, reason));
    return db_ != nullptr;
}

std::vector<GroupRow> CrashBrowser::Groups(const GroupFilter& filter, int limit,
                                           std::int64_t skip) {
    const std::lock_guard lock(mutex_);
    if (filter.Empty()) {
        const Statement statement = PrepareBound(db_.get(), kAllGroups, std::int64_t{limit}, skip);
        return statement ? ReadGroups(statement.get()) : std::vector<GroupRow>();
    }
    const std::string sql = FilteredGroups(filter);
    const Statement statement = Prepare(db_.get(), sql.c_str());
    if (!statement) {
        return {};
    }
    BindNamed(statement.get(), ":product", filter.product);
    BindNamed(statement.get(), ":version", filter.version);
    BindNamed(statement.get(), ":type", filter.reportType);
    sqlite3_bind_int(statement.get(), sqlite3_bind_parameter_index(statement.get(), ":limit"),
                     limit);
    sqlite3_bind_int64(statement.get(), sqlite3_bind_parameter_index(statement.get(), ":skip"),
                       skip);
    return ReadGroups(statement.get());
}

std::vector<GroupRow> CrashBrowser::ReadGroups(sqlite3_stmt* statement) {
    std::vector<GroupRow> rows;
    // Stepping stops at the first result that is not a row, whether the end or an error, so an
    // error yields the rows read up to then.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        GroupRow row;
        row.id = sqlite3_column_int64(statement, 0);
        row.signature = ColumnText(statement, 1);
        row.exception = ColumnText(statement, 2);
        row.crashingFunction = ColumnText(statement, 3);
        row.reports = sqlite3_column_int64(statement, 4);
        row.firstSeen = ColumnText(statement, 5);
        row.lastSeen = ColumnText(statement, 6);
        rows.push_back(row);
    }
    // The versions are looked up only after the statement has been stepped to its end.
    for (GroupRow& row : rows) {
        row.versions = Versions(row.id);
    }
    return rows;
}

std::string CrashBrowser::Versions(std::int64_t groupId) {
    const Statement statement = PrepareBound(
        db_.get(),
        "SELECT group_concat(product_version, ', ') FROM (SELECT product_version FROM"
        " group_versions WHERE group_id = ? AND report_count > 0 ORDER BY product_version)",
        groupId);
    // The subquery sorts the versions of a group's live reports, and group_concat joins them into
    // one ", "-separated value.
    return FirstRow(statement) ? ColumnText(statement.get(), 0) : std::string();
}

std::optional<GroupRow> CrashBrowser::Group(std::int64_t id) {
    const std::lock_guard lock(mutex_);
    // Unlike the list of groups, this query keeps groups whose report_count is 0, so such a group
    // is still found by its id.
    const Statement statement = PrepareBound(
        db_.get(),
        "SELECT id, signature, exception, crashing_function, report_count, first_seen, last_seen"
        " FROM crash_groups WHERE id = ?",
        id);
    if (!statement) {
        return std::nullopt;
    }
    auto rows = ReadGroups(statement.get());
    // An unknown id gives no row and so nullopt; a found group has its versions filled by
    // ReadGroups.
    return rows.empty() ? std::nullopt : std::optional<GroupRow>(rows.front());
}

std::vector<GroupReportRow> CrashBrowser::GroupReports(std::int64_t id, int limit,
                                                       std::int64_t skip) {
    const std::lock_guard lock(mutex_);
    const Statement statement =
        PrepareBound(db_.get(),
                     "SELECT r.id, r.received_at, r.product_name, r.product_version, r.report_type"
                     " FROM crashes c JOIN reports r ON r.id = c.report_id WHERE c.group_id = ?"
                     " ORDER BY c.report_id DESC LIMIT ? OFFSET ?",
                     id, std::int64_t{limit}, skip);
    std::vector<GroupReportRow> rows;
    if (!statement) {
        return rows;
    }
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int64(statement.get(), 0), ColumnText(statement.get(), 1),
                        ColumnText(statement.get(), 2), ColumnText(statement.get(), 3),
                        ColumnText(statement.get(), 4)});
    }
    return rows;
}

}  // namespace nvse::collector
