// The collector's record of reports and payloads, in one SQLite database.
#ifndef NVSE_COLLECTOR_REPORT_STORE_H_
#define NVSE_COLLECTOR_REPORT_STORE_H_

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace nvse::collector {

struct NewReport {
    std::string receivedAt;
    std::string remoteAddress;
    std::string contentType;
    std::string reportType;
    std::string trnUid;
    std::string productName;
    std::string xml;
    std::string productVersion;
};

struct StoredReport {
    std::int64_t id = 0;
    NewReport report;
    std::optional<std::uint64_t> payloadSize;
    std::string payloadReceivedAt;
};

class ReportStore {
  public:
    ReportStore() = default;
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    // Opens (creating when missing) the database file. False with a reason on failure.
    bool Open(const std::string& path, std::string& reason);

    // Stores a report and gives its ID (increasing, never reused); 0 on failure.
    std::int64_t AddReport(const NewReport& report);
    bool HasReport(std::int64_t id);
    bool SetPayload(std::int64_t id, std::uint64_t size, const std::string& receivedAt);
    std::optional<StoredReport> Find(std::int64_t id);

  private:
    bool Execute(const char* sql);
    bool AddMissingColumns();

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_REPORT_STORE_H_
