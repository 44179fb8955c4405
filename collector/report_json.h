// A stored report as a JSON object, for inspection by people and tests.
#ifndef NVSE_COLLECTOR_REPORT_JSON_H_
#define NVSE_COLLECTOR_REPORT_JSON_H_

#include <string>

#include "report_store.h"

namespace nvse::collector {

// payloadPath is given only when a payload is stored.
std::string ReportJson(const StoredReport& report, const std::string& payloadPath);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_REPORT_JSON_H_
