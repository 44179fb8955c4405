/*
 * Builds the pages' text: HTML escaping through the shared escaper with HTML's apostrophe,
 * percent-encoding of query values, and the common page frame with its inline style.
 */
#include "html_text.h"

#include <cstdio>

#include "markup_escape.h"

namespace nvse::collector {
namespace {

constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin:.5em 0 1.5em}"
    "th,td{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top}"
    "th{background:#f0f0f0}td.num{text-align:right}code,td.mono{font-family:monospace}"
    "tr.crashed td{background:#fff3f3}h2{margin-top:1.5em}form{margin:1em 0}"
    "nav a{margin-right:1em}";

}  // namespace

std::string Html(std::string_view text) {
    return EscapeMarkup(text, "&#39;");
}

std::string UrlValue(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        // The byte is read unsigned so that non-ASCII bytes come out as two hex digits: UTF-8 "é"
        // becomes "%C3%A9", and a space becomes "%20".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            // Four chars hold the percent sign, two digits and the terminator.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        }
    }
    return encoded;
}

std::string HtmlPage(std::string_view title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
           Html(title) + "</title><style>" + kStyle +
           "</style></head><body><nav><a href=\"/ui/\">Crash groups</a></nav><h1>" + Html(title) +
           "</h1>\n" + body + "</body></html>\n";
}

}  // namespace nvse::collector
