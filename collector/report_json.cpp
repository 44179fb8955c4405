/*
 * Builds the JSON text of one stored report by hand: Quoted escapes strings, Field lays out one
 * member per line with a two-space indent, and ReportJson joins the members in a fixed order into
 * one object.
 */
#include "report_json.h"

#include <cstdio>
#include <string_view>

namespace nvse::collector {
namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    quoted += escape;
                } else {
                    quoted.push_back(c);
                }
        }
    }
    return quoted + "\"";
}

// value is inserted as given, so callers pass already quoted strings, bare numbers or null; last
// drops the trailing comma for the final member.
std::string Field(std::string_view name, const std::string& value, bool last = false) {
    return "  " + Quoted(name) + ": " + value + (last ? "\n" : ",\n");
}

}  // namespace

std::string ReportJson(const StoredReport& stored, const std::string& payloadPath) {
    const auto& r = stored.report;
    // Without a payload size, the three payload members are written as JSON null rather than as
    // empty strings.
    const bool hasPayload = stored.payloadSize.has_value();
    return "{\n" + Field("id", std::to_string(stored.id)) +
           Field("received_at", Quoted(r.receivedAt)) +
           Field("remote_address", Quoted(r.remoteAddress)) +
           Field("content_type", Quoted(r.contentType)) +
           Field("report_type", Quoted(r.reportType)) + Field("trn_uid", Quoted(r.trnUid)) +
           Field("product_name", Quoted(r.productName)) +
           Field("payload_size", hasPayload ? std::to_string(*stored.payloadSize) : "null") +
           Field("payload_received_at", hasPayload ? Quoted(stored.payloadReceivedAt) : "null") +
           Field("payload_path", hasPayload ? Quoted(payloadPath) : "null") +
           Field("xml", Quoted(r.xml), true) + "}\n";
}

}  // namespace nvse::collector
