// One accepted plain-TCP connection as the HTTP server reads and writes it: every read and every
// write waits at most its time-out, so a client that stops sending or reading is let go.
#ifndef NVSE_COLLECTOR_CONNECTION_STREAM_H_
#define NVSE_COLLECTOR_CONNECTION_STREAM_H_

#include <httplib.h>

#include <string>

namespace nvse::collector {

class ConnectionStream : public httplib::Stream {
  public:
    ConnectionStream(int socket, int readTimeoutMs, int writeTimeoutMs)
        : socket_(socket), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

  private:
    const int socket_;
    const int readTimeoutMs_;
    const int writeTimeoutMs_;
};

// The numeric address of a socket's peer (an IPv4 address mapped into IPv6 is given as IPv4).
std::string PeerAddress(int socket, int* port = nullptr);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_CONNECTION_STREAM_H_
