#include "NVSendError20/NVSendError20.h"

namespace {

// Indexed by REPORT_TYPE; values outside the table are reported as unknown.
constexpr const char* kReportTypeNames[] = {"Unknown", "Message", "Error", "Fatal Error", "Data"};
constexpr std::uint32_t kReportTypeCount = sizeof kReportTypeNames / sizeof kReportTypeNames[0];

}  // namespace

const char* ReportTypeName(REPORT_TYPE type) {
    if (static_cast<std::uint32_t>(type) >= kReportTypeCount) {
        return kReportTypeNames[REPORT_TYPE_UNKNOWN];
    }
    return kReportTypeNames[type];
}
