// The plain-HTTP server of the collector: each accepted connection is served on its own stream
// with per-read and per-write time-outs, and a client address may hold only a bounded number of
// connections at once (those beyond it are closed unanswered).
#ifndef NVSE_COLLECTOR_GUARDED_SERVER_H_
#define NVSE_COLLECTOR_GUARDED_SERVER_H_

#include <httplib.h>

#include "connection_limit.h"

namespace nvse::collector {

class GuardedServer : public httplib::Server {
  public:
    GuardedServer(int connectionsPerAddress, int readTimeoutSeconds, int writeTimeoutSeconds);

  private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimit limit_;
    const int readTimeoutMs_;
    const int writeTimeoutMs_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_GUARDED_SERVER_H_
