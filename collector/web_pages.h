// The collector's pages, rendered on the server: crash groups (newest first, with counts,
// filters by product, version and report type), a group's reports, and one report with its
// fields, custom fields, the user's e-mail and message, payload entries, system information and
// symbolized threads (the crashing one first). Every text is escaped.
#ifndef NVSE_COLLECTOR_WEB_PAGES_H_
#define NVSE_COLLECTOR_WEB_PAGES_H_

#include <cstdint>
#include <optional>
#include <string>

#include "crash_browser.h"
#include "data_folder.h"
#include "report_store.h"
#include "triage_store.h"

namespace nvse::collector {

class WebPages {
  public:
    WebPages(ReportStore& reports, TriageStore& crashes, CrashBrowser& browser,
             const DataFolder& folder, int groupsPerPage = 200, int reportsPerPage = 500)
        : reports_(reports),
          crashes_(crashes),
          browser_(browser),
          folder_(folder),
          groupsPerPage_(groupsPerPage),
          reportsPerPage_(reportsPerPage) {}

    // page: 1 for the newest; each page links to its neighbours.
    std::string GroupsPage(const GroupFilter& filter, std::int64_t page = 1);
    std::optional<std::string> GroupPage(std::int64_t id, std::int64_t page = 1);
    std::optional<std::string> ReportPage(std::int64_t id);

  private:
    std::string PayloadSection(std::int64_t id);
    std::string CrashSection(std::int64_t id);

    ReportStore& reports_;
    TriageStore& crashes_;
    CrashBrowser& browser_;
    const DataFolder& folder_;
    const int groupsPerPage_;
    const int reportsPerPage_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_WEB_PAGES_H_
