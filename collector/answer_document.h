// The XML documents the collector answers with.
#ifndef NVSE_COLLECTOR_ANSWER_DOCUMENT_H_
#define NVSE_COLLECTOR_ANSWER_DOCUMENT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "answer_switches.h"

namespace nvse::collector {

// The answer to an accepted report: its ID, when it arrived, whether the payload is wanted and,
// when the switches give one, a Details text for the user.
std::string ReportAnswer(std::string_view trnUid, std::int64_t reportId,
                         std::string_view receivedAt, const AnswerSwitches& switches);

// The answer to an accepted payload archive.
std::string PayloadAnswer(std::int64_t reportId, std::string_view receivedAt, std::uint64_t size);

// An answer to a refused post: status code 1 and the reason.
std::string RefusalAnswer(std::string_view reason);

// A document that is not well-formed, for clients that must cope with one.
std::string MalformedAnswer();

std::string EscapeXml(std::string_view text);

// The current time, UTC, as "%Y-%m-%dT%H:%M:%SZ".
std::string TimestampNow();

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_ANSWER_DOCUMENT_H_
