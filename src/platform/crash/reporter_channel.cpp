/*
 * The reporter's side of the socket pair: it sends single command bytes and waits for single reply
 * bytes from the crashed process. Sending and waiting both do nothing, or report failure, once the
 * descriptor was refused at construction.
 */
#include "platform/crash/reporter_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/crash/reporter_launch.h"

namespace nvse::platform {

ReporterChannel::ReporterChannel(int descriptor) {
    // If close-on-exec cannot be set, the descriptor is not adopted and valid() stays false.
    if (descriptor >= 0 && ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0) {
        descriptor_ = descriptor;
    }
}

ReporterChannel::~ReporterChannel() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool ReporterChannel::WaitForTraceAllowed(int timeoutMilliseconds) {
    return WaitFor(kSayTraceAllowed, timeoutMilliseconds);
}

void ReporterChannel::SayInteractive(bool interactive) {
    const char what = interactive ? kSayInteractive : kSayNonInteractive;
    Say(&what, 1);
}

bool ReporterChannel::Request(int argument, int timeoutMilliseconds) {
    // Only the low eight bits of argument travel.
    const char bytes[2] = {kSayRequest, static_cast<char>(argument)};
    Say(bytes, 2);
    return WaitFor(kSayDone, timeoutMilliseconds);
}

// Bytes other than expected are read and dropped, and each poll gets the full timeout again. A
// timeout, an error or the peer closing gives false.
bool ReporterChannel::WaitFor(char expected, int timeoutMilliseconds) {
    if (descriptor_ < 0) {
        return false;
    }
    for (;;) {
        pollfd wait{descriptor_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, timeoutMilliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char byte = 0;
        const ssize_t count = ::recv(descriptor_, &byte, 1, 0);
        if (count <= 0) {
            return false;
        }
        if (byte == expected) {
            return true;
        }
    }
}

void ReporterChannel::Say(const char* bytes, int count) {
    if (descriptor_ < 0) {
        return;
    }
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE. Only EINTR is
    // retried, and other failures are ignored.
    while (::send(descriptor_, bytes, static_cast<std::size_t>(count), MSG_NOSIGNAL) < 0 &&
           errno == EINTR) {
    }
}

}  // namespace nvse::platform
