#include "settings/credentials.h"

#include <string>

#include "profile/rerouted_ini_functions.h"
#include "settings/file_names.h"

namespace nvse {
namespace {

constexpr const char* kSection = "CONFIG";
constexpr const char* kSource = "Src\\Credentials";
// The sign-on account that the collection server accepts from every installation.
constexpr const char* kDefaultSignon = "ecopjbglcnv871821569";

// A secret's default must not reach the profile trace, so the key is read without one and the
// default is put in afterwards. An empty value counts as missing either way.
void ReadSecret(FixedText<1024>& field, const char* key, const char* defaultValue,
                const std::string& file, int line) {
    char buffer[1024] = {};
    profile::_UtilGetPrivateProfileString(kSection, key, nullptr, buffer, sizeof buffer,
                                          file.c_str(), kSource, line);
    field.Assign(buffer);
    if (field.empty()) {
        field.Assign(defaultValue);
    }
}

Credentials ReadPair(const char* userKey, const char* passwordKey, const char* defaultValue,
                     int line) {
    Credentials credentials;
    std::string file;
    if (!MakeFileName(file, FNK_SETTINGS_INI)) {
        credentials.user.Assign(defaultValue);
        credentials.password.Assign(defaultValue);
        return credentials;
    }
    ReadSecret(credentials.user, userKey, defaultValue, file, line);
    ReadSecret(credentials.password, passwordKey, defaultValue, file, line + 1);
    return credentials;
}

}  // namespace

Credentials ReadSignonCredentials() {
    // The built-in login is also the built-in password, so it is kept out of the trace too.
    return ReadPair("SignonLogin", "SignonPassword", kDefaultSignon, 30);
}

Credentials ReadProxyCredentials() {
    return ReadPair("ProxyUser", "ProxyPassword", "", 32);
}

}  // namespace nvse
