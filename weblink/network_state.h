// Whether the machine has a working network connection other than loopback.
#ifndef NVSE_WEBLINK_NETWORK_STATE_H_
#define NVSE_WEBLINK_NETWORK_STATE_H_

namespace nvse::weblink {

// True when an interface other than loopback is up, running and has an IPv4 or IPv6 address.
// False also when the interfaces cannot be listed.
bool HasActiveNetworkInterface();

}  // namespace nvse::weblink

#endif  // NVSE_WEBLINK_NETWORK_STATE_H_
