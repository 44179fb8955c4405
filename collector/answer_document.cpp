/*
 * Builds the XML answers as strings. Wrap puts each answer inside the same declaration and
 * RPN/NVNSFMsgsRs envelope, and Status supplies the status element each answer carries. Text that
 * comes from outside goes through EscapeXml, and TimestampNow gives the receive time that the
 * report and payload answers carry.
 */
#include "answer_document.h"

#include <ctime>

#include "markup_escape.h"

namespace nvse::collector {
namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// The message element is left out when message is empty, as the accepted answers pass it; only a
// refusal carries one, escaped.
std::string Status(int code, std::string_view severity, std::string_view message) {
    std::string status = "<Status><statusCode>" + std::to_string(code) +
                         "</statusCode><statusSeverity>" + std::string(severity) +
                         "</statusSeverity>";
    if (!message.empty()) {
        status += "<statusMessage>" + EscapeXml(message) + "</statusMessage>";
    }
    return status + "</Status>";
}

std::string Wrap(std::string_view body) {
    return std::string(kDeclaration) + R"(<RPN><NVNSFMsgsRs version="1">)" + std::string(body) +
           "</NVNSFMsgsRs></RPN>";
}

}  // namespace

std::string ReportAnswer(std::string_view trnUid, std::int64_t reportId,
                         std::string_view receivedAt, const AnswerSwitches& switches) {
    // trnUid and Details are escaped, while receivedAt and the numbers go in as they are;
    // ReportStatus is always 0.
    std::string body = R"(<CustomerReportAddRs trnUID=")" + EscapeXml(trnUid) + R"(">)" +
                       Status(0, "INFO", {}) + "<ReportID>" + std::to_string(reportId) +
                       "</ReportID><ReceivedTimestamp>" + std::string(receivedAt) +
                       "</ReceivedTimestamp><ReportStatus>0</ReportStatus><SendPayload>" +
                       (switches.sendPayload ? "true" : "false") + "</SendPayload>";
    if (!switches.details.empty()) {
        body += "<Details>" + EscapeXml(switches.details) + "</Details>";
    }
    return Wrap(body + "</CustomerReportAddRs>");
}

std::string PayloadAnswer(std::int64_t reportId, std::string_view receivedAt, std::uint64_t size) {
    return Wrap("<CustomerPayloadAddRs>" + Status(0, "INFO", {}) + "<ReportID>" +
                std::to_string(reportId) + "</ReportID><ReceivedTimestamp>" +
                std::string(receivedAt) + "</ReceivedTimestamp><PayloadSize>" +
                std::to_string(size) + "</PayloadSize></CustomerPayloadAddRs>");
}

std::string RefusalAnswer(std::string_view reason) {
    return Wrap("<CustomerReportAddRs>" + Status(1, "ERROR", reason) + "</CustomerReportAddRs>");
}

// Not well-formed on purpose: NVNSFMsgsRs is never closed, and the closing RPN tag lacks its '>'.
std::string MalformedAnswer() {
    return std::string(kDeclaration) + "<RPN><NVNSFMsgsRs><ReportID>1</ReportID></RPN";
}

std::string EscapeXml(std::string_view text) {
    return EscapeMarkup(text, "&apos;");
}

// gmtime_r fills a local tm rather than shared static storage; with a four-digit year the result
// has 20 characters, well within the 32-byte buffer.
std::string TimestampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace nvse::collector
