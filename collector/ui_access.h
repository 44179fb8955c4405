// Who may see the pages and downloads: a client that gives the password (read from a file at
// start) as the password of HTTP basic authentication (any user name) or as a bearer token.
#ifndef NVSE_COLLECTOR_UI_ACCESS_H_
#define NVSE_COLLECTOR_UI_ACCESS_H_

#include <string>

namespace nvse::collector {

class UiAccess {
  public:
    // Reads the password: the file's first line. False with a reason when it is unreadable or
    // the password is empty.
    bool Load(const std::string& file, std::string& reason);
    bool enabled() const { return !password_.empty(); }
    // The value of an Authorization header.
    bool Allows(const std::string& authorization) const;

  private:
    std::string password_;
};

// Decodes base64 text; empty on a character outside the alphabet.
std::string DecodeBase64(const std::string& text);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_UI_ACCESS_H_
