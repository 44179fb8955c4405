// A user name and password written into the collection URL ("https://user:secret@host/...").
// They go to the server as basic authentication over HTTPS only, and never into a log.
#ifndef NVSE_TRANSPORT_URL_CREDENTIALS_H_
#define NVSE_TRANSPORT_URL_CREDENTIALS_H_

#include <string>
#include <string_view>

namespace nvse {

struct UrlCredentials {
    bool present = false;  // the URL has a user part ("...@" before the host)
    std::string userInfo;  // as written in the URL, percent escapes included
    std::string user;      // decoded
    std::string password;  // decoded
};

// The user part of url; present is false when there is none.
UrlCredentials CredentialsOf(std::string_view url);

// True when url names the plain (unencrypted) HTTP scheme.
bool IsPlainHttpUrl(std::string_view url);

// A copy of text in which the user part of url, wherever it stands, is replaced by "********".
std::string WithoutCredentials(std::string_view text, std::string_view url);

}  // namespace nvse

#endif  // NVSE_TRANSPORT_URL_CREDENTIALS_H_
