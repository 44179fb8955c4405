// A bare TCP connection to the collector, for clients that misbehave: half-sent requests, bodies
// declared but never sent, connections from another loopback address.
#ifndef NVSE_TESTS_COLLECTOR_RAW_CONNECTION_H_
#define NVSE_TESTS_COLLECTOR_RAW_CONNECTION_H_

#include <string>

#include "common/unique_fd.h"

namespace nvse::test {

class RawConnection {
  public:
    // Connects to 127.0.0.1:port from the given local address (any loopback address).
    RawConnection(int port, const char* from = "127.0.0.1");

    bool connected() const { return fd_.IsValid(); }
    bool Send(const std::string& bytes);
    // Everything the server sends until it closes the connection or waitMs pass without data.
    std::string ReadUntilClosed(int waitMs);
    // True when the server has closed the connection (or reset it) within waitMs.
    bool ClosedWithin(int waitMs);

  private:
    nvse::common::UniqueFd fd_;
};

// The status code of an HTTP answer's status line (0 when there is none).
int StatusOf(const std::string& answer);

}  // namespace nvse::test

#endif  // NVSE_TESTS_COLLECTOR_RAW_CONNECTION_H_
