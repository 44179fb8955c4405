// A running collector with its own data folder, and the steps most collector tests take.
#ifndef NVSE_TESTS_COLLECTOR_COLLECTOR_FIXTURE_H_
#define NVSE_TESTS_COLLECTOR_COLLECTOR_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collector_process.h"
#include "http_client.h"
#include "support/temp_folder.h"
#include "test_payloads.h"

namespace nvse::test {

inline constexpr char kFatalErrorType[] = "application/x-orvane-fatal error-report";

class CollectorTest : public ::testing::Test {
  protected:
    void Start(const std::vector<std::string>& arguments = {}) {
        collector_ = std::make_unique<CollectorProcess>(
            std::filesystem::path(folder_.Path()) / "data", arguments);
    }
    CollectorProcess& collector() { return *collector_; }
    std::filesystem::path DataPath() const {
        return std::filesystem::path(folder_.Path()) / "data";
    }

    // Posts a well-formed report and gives the report ID of the answer (0 when refused).
    std::int64_t PostReport(const std::string& query = "") {
        const auto result = Post(collector_->url() + query, kFatalErrorType, ReportXml());
        if (result.curlCode != 0 || result.status != 200) {
            return 0;
        }
        return std::stoll("0" + ElementText(result.body, "ReportID"));
    }

    std::string PayloadUrl(std::int64_t id) const {
        return collector_->url() + "?reportid=" + std::to_string(id);
    }

    TempFolder folder_;
    std::unique_ptr<CollectorProcess> collector_;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_COLLECTOR_COLLECTOR_FIXTURE_H_
