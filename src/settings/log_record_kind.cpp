/*
 * Maps a LOG_RECORD_KIND to its label by indexing a table kept in the enum's order, so the two
 * must stay in step.
 */
#include "settings/log_record_kind.h"

#include <array>

namespace nvse {
namespace {

constexpr std::array<const char*, 11> kLabels = {
    "Request HTTP Header:",
    "Request Xmls String:",
    "Request Status:",
    "Response HTTP Header:",
    "Responce XML:",
    "Payload HTTP header:",
    "Posting to URL:",
    "Error Parsing XML:",
    "Network connection Error:",
    "Internet Client type",
    "Message:",
};

}  // namespace

const char* LogRecordLabel(LOG_RECORD_KIND kind) {
    const auto index = static_cast<std::size_t>(kind);
    // Negative kinds and kinds past the table, such as 11, get "Unknown:".
    if (kind < 0 || index >= kLabels.size()) {
        return "Unknown:";
    }
    return kLabels[index];
}

}  // namespace nvse
