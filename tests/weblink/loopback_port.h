// Ports of 127.0.0.1 for tests that start their own servers.
#ifndef NVSE_TESTS_WEBLINK_LOOPBACK_PORT_H_
#define NVSE_TESTS_WEBLINK_LOOPBACK_PORT_H_

namespace nvse::test {

// A port of 127.0.0.1 that nothing listens on at the moment of the call.
int FreeLoopbackPort();
// Whether something accepts connections on that port of 127.0.0.1.
bool AcceptsOnLoopback(int port);

}  // namespace nvse::test

#endif  // NVSE_TESTS_WEBLINK_LOOPBACK_PORT_H_
