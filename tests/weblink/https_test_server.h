// An HTTPS server on 127.0.0.1 with a given certificate that answers every POST with one text
// and keeps the Authorization field of each (empty when a request had none).
#ifndef NVSE_TESTS_WEBLINK_HTTPS_TEST_SERVER_H_
#define NVSE_TESTS_WEBLINK_HTTPS_TEST_SERVER_H_

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace nvse::test {

class HttpsTestServer {
  public:
    HttpsTestServer(const std::string& certificate, const std::string& key,
                    const std::string& answer);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    std::string Url(const std::string& host = "127.0.0.1") const;
    std::vector<std::string> Authorizations();

  private:
    std::mutex mutex_;
    std::vector<std::string> authorizations_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_WEBLINK_HTTPS_TEST_SERVER_H_
