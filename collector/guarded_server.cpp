/*
 * Takes over the HTTP library's handling of each socket. A connection is served on a time-limited
 * stream only when its address gets a slot. The socket is always shut down and closed here.
 */
#include "guarded_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "connection_stream.h"

namespace nvse::collector {

GuardedServer::GuardedServer(int connectionsPerAddress, int readTimeoutSeconds,
                             int writeTimeoutSeconds)
    : limit_(connectionsPerAddress),
      readTimeoutMs_(readTimeoutSeconds * 1000),
      writeTimeoutMs_(writeTimeoutSeconds * 1000) {}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    bool served = false;
    {
        // The slot's count is released when this block ends, before the socket is closed.
        const ConnectionSlot slot(limit_, PeerAddress(sock));
        if (slot.held()) {
            ConnectionStream stream(sock, readTimeoutMs_, writeTimeoutMs_);
            bool closed = false;
            // One request per connection: a refused body may be left unread.
            served = process_request(stream, true, closed, nullptr);
        }
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return served;
}

}  // namespace nvse::collector
