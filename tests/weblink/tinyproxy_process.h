// tinyproxy run for a test: in the foreground on a free port of 127.0.0.1, its configuration and
// log in a folder of the test, optionally asking every client for a user name and password.
#ifndef NVSE_TESTS_WEBLINK_TINYPROXY_PROCESS_H_
#define NVSE_TESTS_WEBLINK_TINYPROXY_PROCESS_H_

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace nvse::test {

inline constexpr char kTinyproxyProgram[] = "/usr/bin/tinyproxy";

class TinyproxyProcess {
  public:
    // With a user name, the proxy answers 407 to every request without these credentials.
    TinyproxyProcess(const std::filesystem::path& folder, const std::string& user = "",
                     const std::string& password = "");
    ~TinyproxyProcess();
    TinyproxyProcess(const TinyproxyProcess&) = delete;
    TinyproxyProcess& operator=(const TinyproxyProcess&) = delete;

    static bool Installed();
    bool running() const;
    // http://127.0.0.1:<port>
    std::string Url() const;
    std::string Log() const;

  private:
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_WEBLINK_TINYPROXY_PROCESS_H_
