#include "transport/url_credentials.h"

#include "common/hex_digit.h"

#include "settings/password_mask.h"

namespace nvse {
namespace {

constexpr std::size_t kShortestMaskedPart = 4;

// %XX escapes decoded; a '%' without two hexadecimal digits stays as it is.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = common::HexDigitValue(text[i + 1]);
            const int low = common::HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// The authority of url: what stands between "://" and the path, query or fragment.
std::string_view AuthorityOf(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = url.substr(schemeEnd + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

UrlCredentials CredentialsOf(std::string_view url) {
    UrlCredentials credentials;
    const std::string_view authority = AuthorityOf(url);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return credentials;
    }
    const std::string_view userInfo = authority.substr(0, at);
    credentials.present = true;
    credentials.userInfo = std::string(userInfo);
    const std::size_t colon = userInfo.find(':');
    credentials.user = PercentDecoded(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) {
        credentials.password = PercentDecoded(userInfo.substr(colon + 1));
    }
    return credentials;
}

bool IsPlainHttpUrl(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd != 4) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = url[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != "http"[i]) {
            return false;
        }
    }
    return true;
}

std::string WithoutCredentials(std::string_view text, std::string_view url) {
    const UrlCredentials credentials = CredentialsOf(url);
    std::string out(text);
    if (!credentials.present || credentials.userInfo.empty()) {
        return out;
    }
    // The user part as written; the password on its own too (written and decoded) unless it
    // is so short that hiding it would hide ordinary words of the text as well.
    const std::size_t colon = credentials.userInfo.find(':');
    const std::string writtenPassword =
        colon == std::string::npos ? std::string() : credentials.userInfo.substr(colon + 1);
    for (const std::string& secret :
         {credentials.userInfo, writtenPassword, credentials.password}) {
        if (secret.size() < kShortestMaskedPart && secret != credentials.userInfo) {
            continue;
        }
        if (secret.empty()) {
            continue;
        }
        for (std::size_t at = out.find(secret); at != std::string::npos;
             at = out.find(secret, at + std::string_view(kMaskedPassword).size())) {
            out.replace(at, secret.size(), kMaskedPassword);
        }
    }
    return out;
}

}  // namespace nvse
