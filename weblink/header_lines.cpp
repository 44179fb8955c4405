/*
 * Builds libcurl header entries from free-form header text. The text is split at line ends, each
 * line at its first colon, and names and values are trimmed before the dropping, adding and
 * empty-value rules are applied.
 */
#include "header_lines.h"

#include <algorithm>
#include <cctype>

namespace nvse::weblink {
namespace {

// Only spaces and tabs count as blanks here.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Case-insensitive comparison byte by byte; the cast keeps tolower away from negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// CR LF yields an empty piece between CR and LF: "A: 1\r\nB: 2" gives "A: 1", "" and "B: 2", and
// the empty piece has no colon and is skipped later. A trailing line end adds no final empty
// piece.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::vector<std::string> RequestHeaderLines(std::string_view text) {
    std::vector<std::string> result;
    bool hasContentType = false;
    for (const auto line : SplitLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const auto name = Trim(line.substr(0, colon));
        if (name.empty() || SameName(name, "Content-Length") || SameName(name, "Expect")) {
            continue;
        }
        // Matched without regard to case, so "Content-type" also suppresses the default added
        // below. Repeated names are all kept.
        hasContentType = hasContentType || SameName(name, "Content-Type");
        const auto value = Trim(line.substr(colon + 1));
        // libcurl reads "Name:" as "do not send Name"; "Name;" sends it with an empty value.
        result.push_back(value.empty() ? std::string(name) + ";"
                                       : std::string(name) + ": " + std::string(value));
    }
    if (!hasContentType) {
        result.emplace_back("Content-Type: application/octet-stream");
    }
    result.emplace_back("Expect:");
    return result;
}

}  // namespace nvse::weblink
