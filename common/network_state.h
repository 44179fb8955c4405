// The connection-state questions the network clients ask before their first post.
#ifndef NVSE_COMMON_NETWORK_STATE_H_
#define NVSE_COMMON_NETWORK_STATE_H_

#include <cstdint>
#include <string>

namespace nvse::common {

// True when a network interface other than loopback is up, running and has an address.
bool IsNetworkAlive();

// True when a TCP connection to host and port can be made within timeoutMs (the connection is
// closed again at once).
bool CanConnect(const std::string& host, std::uint16_t port, int timeoutMs);

// Bringing a connection up needs nothing on this system: always 0 (success).
int AttemptConnect();

}  // namespace nvse::common

#endif  // NVSE_COMMON_NETWORK_STATE_H_
