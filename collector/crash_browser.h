// The read side of the crash records, for the pages: groups (newest first, optionally only the
// reports of one product, version or report type), a group's reports.
#ifndef NVSE_COLLECTOR_CRASH_BROWSER_H_
#define NVSE_COLLECTOR_CRASH_BROWSER_H_

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sqlite_helpers.h"

namespace nvse::collector {

struct GroupFilter {
    std::string product;
    std::string version;
    std::string reportType;
    bool Empty() const { return product.empty() && version.empty() && reportType.empty(); }
};

struct GroupRow {
    std::int64_t id = 0;
    std::string signature;
    std::string exception;
    std::string crashingFunction;
    std::int64_t reports = 0;
    std::string firstSeen;
    std::string lastSeen;
    std::string versions;  // comma-separated
};

struct GroupReportRow {
    std::int64_t reportId = 0;
    std::string receivedAt;
    std::string product;
    std::string version;
    std::string reportType;
};

class CrashBrowser {
  public:
    bool Open(const std::string& path, std::string& reason);

    // At most limit rows, after the first skip (newest first).
    std::vector<GroupRow> Groups(const GroupFilter& filter, int limit, std::int64_t skip);
    std::optional<GroupRow> Group(std::int64_t id);
    std::vector<GroupReportRow> GroupReports(std::int64_t id, int limit, std::int64_t skip);

  private:
    std::vector<GroupRow> ReadGroups(sqlite3_stmt* statement);
    std::string Versions(std::int64_t groupId);

    std::mutex mutex_;
    Database db_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_CRASH_BROWSER_H_
