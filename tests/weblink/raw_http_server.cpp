/*
 * Serves raw HTTP on a loopback port with one thread per connection. AcceptLoop polls the listener
 * every 50 ms so it notices stopping_, and hands each accepted socket to Serve on a new thread
 * kept in connections_. Serve reads one request: the head up to the blank line, then as many body
 * bytes as Content-Length says. It records the request under mutex_ and wakes WaitForRequests
 * through changed_. It then either sends the configured Answer or holds the connection until the
 * destructor sets stopping_.
 */
#include "raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace nvse::test {
namespace {

constexpr int kPollMs = 50;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Lowering the whole head makes the search case-insensitive. The leading CRLF makes it match only
// at the start of a header line, and 17 is the length of that search text. stoul skips the space
// after the colon and stops at the next CR. No such header means no body is expected.
std::size_t ContentLength(const std::string& head) {
    const auto lower = Lower(head);
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return std::stoul(lower.substr(at + 17));
}

// Loops because send may take only part of the bytes; MSG_NOSIGNAL makes a closed peer give an
// error instead of SIGPIPE.
bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

RawHttpServer::RawHttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A small fixed receive buffer: what the client has sent is close to what was read.
    const int bufferBytes = 64 * 1024;
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    // Binding port 0 lets the kernel choose, and getsockname reads the chosen port back into
    // address.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread(&RawHttpServer::AcceptLoop, this);
}

// stopping_ is set under the lock that HoldUntilStopped waits with, so no waiter misses the
// notify. The acceptor is joined first so no thread is added while connections_ is swapped out.
// The joins run outside the lock because Serve threads take mutex_.
RawHttpServer::~RawHttpServer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    acceptor_.join();
    close(listener_);
    std::vector<std::thread> connections;
    {
        const std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections) {
        connection.join();
    }
}

std::string RawHttpServer::Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

void RawHttpServer::SetAnswer(Answer answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

void RawHttpServer::SetSilent(bool silent) {
    const std::lock_guard lock(mutex_);
    silent_ = silent;
}

void RawHttpServer::SetReadPause(std::chrono::milliseconds pause) {
    const std::lock_guard lock(mutex_);
    readPause_ = pause;
}

std::vector<RawHttpServer::Received> RawHttpServer::Requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
}

// False when limit passes with fewer than count requests recorded.
bool RawHttpServer::WaitForRequests(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void RawHttpServer::AcceptLoop() {
    // The 50 ms poll timeout bounds how long the loop keeps running after stopping_ is set.
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, kPollMs) <= 0) {
            continue;
        }
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        const std::lock_guard lock(mutex_);
        connections_.emplace_back(&RawHttpServer::Serve, this, fd);
    }
}

void RawHttpServer::Serve(int fd) {
    Received request;
    // A request cut off by the client or by a stop is neither recorded nor answered.
    if (ReadRequest(fd, request)) {
        bool silent = false;
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
            silent = silent_;
        }
        changed_.notify_all();
        if (silent) {
            HoldUntilStopped();
        } else {
            Respond(fd);
        }
    }
    close(fd);
}

bool RawHttpServer::ReadRequest(int fd, Received& request) {
    std::string buffer;
    std::size_t headEnd = std::string::npos;
    // The buffer may already hold body bytes past the blank line when this loop ends.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadSome(fd, buffer)) {
            return false;
        }
    }
    // head keeps the CRLF of its last header line; body starts after the four bytes of the blank
    // line. For "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", head ends in "3\r\n" and body
    // is "abc".
    request.head = buffer.substr(0, headEnd + 2);
    const std::size_t length = ContentLength(request.head);
    request.body = buffer.substr(headEnd + 4);
    // The pause is read once per request, so a SetReadPause during a read does not change it.
    std::chrono::milliseconds pause{0};
    {
        const std::lock_guard lock(mutex_);
        pause = readPause_;
    }
    // Bytes beyond the stated length stay in body.
    while (request.body.size() < length) {
        std::this_thread::sleep_for(pause);
        if (!ReadSome(fd, request.body)) {
            return false;
        }
    }
    return true;
}

// Appends the result of one recv, at most 64 KiB. Returns false when the peer closed or failed, or
// once stopping_ is set.
bool RawHttpServer::ReadSome(int fd, std::string& buffer) {
    char chunk[65536];
    while (!stopping_) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, kPollMs) <= 0) {
            continue;
        }
        const auto n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

void RawHttpServer::Respond(int fd) {
    Answer answer;
    {
        const std::lock_guard lock(mutex_);
        answer = answer_;
    }
    // Content-Length comes from the body size, and Connection: close tells the client the socket
    // ends after this answer.
    const std::string head =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason +
        "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(answer.body.size()) +
        "\r\nConnection: close\r\n\r\n";
    if (!SendAll(fd, head)) {
        shutdown(fd, SHUT_WR);
        return;
    }
    // With no drip pause, the whole body goes out in one call.
    if (answer.dripPause.count() == 0) {
        SendAll(fd, answer.body);
    }
    // Otherwise one byte per step after the pause, ending early on a stop or a failed send: a
    // 3-byte body with 100 ms takes about 300 ms.
    for (std::size_t at = 0; answer.dripPause.count() != 0 && at < answer.body.size(); ++at) {
        std::this_thread::sleep_for(answer.dripPause);
        if (stopping_ || !SendAll(fd, answer.body.substr(at, 1))) {
            break;
        }
    }
    // Closing the write side marks the end of the answer before the socket is closed.
    shutdown(fd, SHUT_WR);
}

// The predicate reads stopping_ under mutex_, the same lock the destructor sets it under, so the
// wake-up cannot be lost.
void RawHttpServer::HoldUntilStopped() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_.load(); });
}

}  // namespace nvse::test
