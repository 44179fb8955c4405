// A tiny HTTP/1.1 server on 127.0.0.1 for the network library's tests: it keeps the exact bytes of
// every request it receives and answers as told (or not at all).
#ifndef NVSE_TESTS_WEBLINK_RAW_HTTP_SERVER_H_
#define NVSE_TESTS_WEBLINK_RAW_HTTP_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nvse::test {

class RawHttpServer {
  public:
    struct Answer {
        int status = 200;
        std::string reason = "OK";
        std::string body;
        // Not zero: the body goes out one byte at a time, with this pause before each byte.
        std::chrono::milliseconds dripPause{0};
    };

    RawHttpServer();
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return port_; }
    std::string Url(const std::string& pathAndQuery = "/j/crashbin") const;

    void SetAnswer(Answer answer);
    // Reads each request completely and then keeps the connection open without answering.
    void SetSilent(bool silent);
    // Waits this long after each piece (at most 64 KiB) of a request body it reads: a slow but
    // steady reader.
    void SetReadPause(std::chrono::milliseconds pause);

    // Requests received so far: head (request line and header lines) and body.
    struct Received {
        std::string head;
        std::string body;
        // Not zero: the body goes out one byte at a time, with this pause before each byte.
        std::chrono::milliseconds dripPause{0};
    };
    std::vector<Received> Requests();
    bool WaitForRequests(std::size_t count, std::chrono::seconds limit);

  private:
    void AcceptLoop();
    void Serve(int fd);
    bool ReadRequest(int fd, Received& request);
    bool ReadSome(int fd, std::string& buffer);
    void Respond(int fd);
    void HoldUntilStopped();

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;

    std::mutex mutex_;
    std::condition_variable changed_;
    Answer answer_;
    bool silent_ = false;
    std::chrono::milliseconds readPause_{0};
    std::vector<Received> requests_;
    std::vector<std::thread> connections_;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_WEBLINK_RAW_HTTP_SERVER_H_
