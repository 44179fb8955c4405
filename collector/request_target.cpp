/*
 * Reads the parts of a request the collector decides on. QueryParameters splits the query and
 * percent-decodes it into a multimap, ParseReportId picks the reportid value out of that multimap,
 * and ReportTypeOf maps a Content-Type value to one of the fixed report types in kReportTypes.
 */
#include "request_target.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace nvse::collector {
namespace {

constexpr std::array<std::string_view, 5> kReportTypes{"unknown", "message", "error", "fatal error",
                                                       "data"};
constexpr std::string_view kTypePrefix = "application/x-orvane-";
constexpr std::string_view kTypeSuffix = "-report";

// Gives the value of a hex digit in either case, or -1 for any other character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// '+' becomes a space and a complete %XX becomes that byte; an incomplete or non-hex escape such
// as a trailing '%4' or '%zz' is kept as literal text.
std::string Decode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            decoded.push_back(
                static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::multimap<std::string, std::string> QueryParameters(std::string_view target) {
    std::multimap<std::string, std::string> parameters;
    const auto question = target.find('?');
    if (question == std::string_view::npos) {
        return parameters;
    }
    // The fragment after '#' is dropped before splitting, e.g. '/r?reportid=7#top' gives reportid
    // '7'.
    std::string_view rest = target.substr(question + 1);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        rest = rest.substr(0, hash);
    }
    while (!rest.empty()) {
        // Empty items, as in 'a=1&&b=2', are skipped; an item without '=' gets an empty value, so
        // '?x' maps x to an empty string.
        const auto end = rest.find_first_of("&?");
        const auto item = rest.substr(0, end);
        if (!item.empty()) {
            const auto equals = item.find('=');
            parameters.emplace(
                Decode(item.substr(0, equals)),
                equals == std::string_view::npos ? std::string() : Decode(item.substr(equals + 1)));
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return parameters;
}

std::optional<std::string> ReportTypeOf(std::string_view contentType) {
    // Example: 'Application/X-Orvane-Fatal Error-Report; charset=utf-8' is cut at ';', trimmed and
    // lowercased, leaving 'fatal error' between the prefix and the suffix.
    const auto mediaType = Lower(Trim(contentType.substr(0, contentType.find(';'))));
    // The length must exceed prefix plus suffix, so the type between them is never empty.
    if (mediaType.size() <= kTypePrefix.size() + kTypeSuffix.size() ||
        mediaType.compare(0, kTypePrefix.size(), kTypePrefix) != 0 ||
        mediaType.compare(mediaType.size() - kTypeSuffix.size(), kTypeSuffix.size(), kTypeSuffix) !=
            0) {
        return std::nullopt;
    }
    const auto type = mediaType.substr(kTypePrefix.size(),
                                       mediaType.size() - kTypePrefix.size() - kTypeSuffix.size());
    if (std::find(kReportTypes.begin(), kReportTypes.end(), type) == kReportTypes.end()) {
        return std::nullopt;
    }
    return type;
}

ReportIdParse ParseReportId(const std::multimap<std::string, std::string>& parameters,
                            std::int64_t& id) {
    const auto found = parameters.find("reportid");
    if (found == parameters.end()) {
        return ReportIdParse::kNone;
    }
    // A repeated reportid is malformed rather than resolved to one of its values.
    if (parameters.count("reportid") != 1) {
        return ReportIdParse::kMalformed;
    }
    const std::string& text = found->second;
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The whole text must be digits within range: '12a' stops short of end, '0' is below 1,
    // '2147483648' is above INT32_MAX, and a leading sign is refused; each gives kMalformed.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < 1 ||
        value > INT32_MAX || !std::isdigit(static_cast<unsigned char>(text.front()))) {
        return ReportIdParse::kMalformed;
    }
    // id is written only on kValid; on the other results it keeps the caller's value.
    id = value;
    return ReportIdParse::kValid;
}

}  // namespace nvse::collector
