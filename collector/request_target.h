// Reading the parts of a request that the collector decides on: query parameters and the report
// content type.
#ifndef NVSE_COLLECTOR_REQUEST_TARGET_H_
#define NVSE_COLLECTOR_REQUEST_TARGET_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nvse::collector {

// The "name=value" parameters after the first '?' of a request target, decoded (%XX, '+').
// Both '&' and a further '?' separate parameters. (The HTTP layer refuses a target with a second
// '?' before it gets here, so a collection URL for this server must not carry a query of its
// own: clients append "?reportid=N" to it.)
std::multimap<std::string, std::string> QueryParameters(std::string_view target);

// The report type named by a Content-Type value of the form
// "application/x-orvane-<type>-report" (any case, parameters after ';' ignored), where type is
// one of unknown, message, error, "fatal error", data; nothing for any other value.
std::optional<std::string> ReportTypeOf(std::string_view contentType);

enum class ReportIdParse { kNone, kValid, kMalformed };

// Reads the reportid parameter: a decimal number from 1 to 2147483647.
ReportIdParse ParseReportId(const std::multimap<std::string, std::string>& parameters,
                            std::int64_t& id);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_REQUEST_TARGET_H_
