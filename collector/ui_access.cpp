/*
 * Checks an Authorization header against a password taken from the first line of a file. The
 * password is accepted as a bearer token or as the password half of a basic user:password pair.
 */
#include "ui_access.h"

#include <fstream>

namespace nvse::collector {
namespace {

// Compares in a time that depends only on the lengths.
bool SameSecret(const std::string& given, const std::string& secret) {
    // The loop always runs over the given text's full length, and a length mismatch already makes
    // the result false. secret must be non-empty, as Allows ensures, since the index is taken
    // modulo its size.
    unsigned char difference = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ secret[i % secret.size()]);
    }
    return difference == 0;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : (c == '/' ? 63 : -1);
}

}  // namespace

std::string DecodeBase64(const std::string& text) {
    std::string decoded;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        const int value = Base64Value(c);
        if (value < 0) {
            return {};
        }
        // Six bits go in per character, and the top eight are emitted once eight or more are held.
        // For example, values 19 then 22 give buffer 1238 with 12 bits, so bits drops to 4 and
        // byte 1238 >> 4 = 77 is emitted.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            decoded += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return decoded;
}

bool UiAccess::Load(const std::string& file, std::string& reason) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        reason = "cannot read the password file " + file;
        return false;
    }
    // Only trailing carriage returns and spaces are trimmed; leading spaces stay part of the
    // password.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    if (line.empty()) {
        reason = "the password file " + file + " holds no password";
        return false;
    }
    password_ = line;
    return true;
}

bool UiAccess::Allows(const std::string& authorization) const {
    if (password_.empty()) {
        return false;
    }
    if (authorization.rfind("Bearer ", 0) == 0) {
        return SameSecret(authorization.substr(7), password_);
    }
    if (authorization.rfind("Basic ", 0) != 0) {
        return false;
    }
    const std::string credentials = DecodeBase64(authorization.substr(6));
    const auto colon = credentials.find(':');
    // Only the text after the first colon is compared, so the user name is ignored and the
    // password may itself contain colons.
    return colon != std::string::npos && SameSecret(credentials.substr(colon + 1), password_);
}

}  // namespace nvse::collector
