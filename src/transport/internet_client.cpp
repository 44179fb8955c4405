/*
 * Splits a collection URL into the server, port, object path and security flag that the network
 * clients use. Only the http and https schemes are accepted, compared without regard to case. User
 * information, a bracketed IPv6 host and an explicit port are handled, and the fields are written
 * only after every check has passed.
 */
#include "transport/internet_client.h"

#include <charconv>
#include <string_view>

namespace nvse {
namespace {

// Service kinds of a parsed URL.
constexpr int kServiceHttp = 3;

struct SchemeInfo {
    std::string_view scheme;
    std::uint16_t defaultPort;
    int secure;
};

constexpr SchemeInfo kSchemes[] = {{"http", 80, 0}, {"https", 443, 1}};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool InternetClient::ParseUrl(const char* url) {
    if (url == nullptr || *url == '\0') {
        return false;
    }
    const std::string_view text(url);
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) {
        return false;
    }
    const SchemeInfo* scheme = nullptr;
    for (const SchemeInfo& candidate : kSchemes) {
        if (EqualsIgnoringCase(text.substr(0, schemeEnd), candidate.scheme)) {
            scheme = &candidate;
        }
    }
    if (scheme == nullptr) {
        return false;
    }
    std::string_view rest = text.substr(schemeEnd + 3);
    const std::size_t pathStart = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, pathStart);
    std::string object =
        pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
    if (!object.empty() && object.front() == '?') {
        object.insert(object.begin(), '/');
    }
    // Credentials in the URL are no part of the server's name (see url_credentials.h).
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::uint16_t port = scheme->defaultPort;
    std::string_view portText;
    // A bracketed host such as "[::1]:8080" keeps its colons: the host is "::1", and only a ':'
    // right after ']' may start a port.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                return false;
            }
            portText = authority.substr(close + 2);
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    }
    if (host.empty()) {
        return false;
    }
    if (!portText.empty()) {
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The port must be all digits from 1 to 65535: "0", "65536", "+80" and "80x" are all
        // refused.
        if (error != std::errc() || end != portText.data() + portText.size() || value == 0 ||
            value > 65535) {
            return false;
        }
        port = static_cast<std::uint16_t>(value);
    }
    server_ = std::string(host);
    object_ = std::move(object);
    port_ = port;
    // Both schemes give the same service kind; secure_ alone tells them apart.
    service_ = kServiceHttp;
    secure_ = scheme->secure;
    url_ = std::string(text);
    return true;
}

}  // namespace nvse
