#include "https_test_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace nvse::test {

HttpsTestServer::HttpsTestServer(const std::string& certificate, const std::string& key,
                                 const std::string& answer)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())) {
    if (!server_->is_valid()) {
        throw std::runtime_error("HTTPS test server: bad certificate or key");
    }
    // The pattern ".*" matches every path; the lambda captures answer by value, so the text lives
    // as long as the server, not just the constructor's argument.
    server_->Post(".*",
                  [this, answer](const httplib::Request& request, httplib::Response& response) {
                      {
                          std::lock_guard<std::mutex> lock(mutex_);
                          authorizations_.push_back(request.get_header_value("Authorization"));
                      }
                      response.set_content(answer, "text/xml");
                  });
    // The kernel picks the port; a result of zero or below means nothing could be bound.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("HTTPS test server: cannot listen");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop that comes before the listening loop runs would be lost and the join would wait
    // for ever, so the server is only handed out once it listens.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpsTestServer::~HttpsTestServer() {
    server_->stop();
    thread_.join();
}

// Returns a copy, so the caller reads it without holding the lock while the server thread may
// still append.
std::vector<std::string> HttpsTestServer::Authorizations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return authorizations_;
}

std::string HttpsTestServer::Url(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_) + "/j/crashbin";
}

}  // namespace nvse::test
