/*
 * Runs an HTTP proxy as a child process on a loopback port for the exchange tests. The constructor
 * picks a free port, writes a configuration file with its log path into the given folder, forks
 * and execs kTinyproxyProgram on that file, then polls the port until it accepts connections. The
 * destructor sends SIGTERM and reaps the child.
 */
#include "tinyproxy_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "test_folder.h"

namespace nvse::test {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Binding to port 0 lets the kernel assign an unused port, which getsockname reads back before the
// socket closes; the proxy is then told to listen on that number.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

TinyproxyProcess::TinyproxyProcess(const std::filesystem::path& folder, const std::string& user,
                                   const std::string& password)
    : folder_(folder), port_(FreePort()) {
    std::string config = "Port " + std::to_string(port_) +
                         "\nListen 127.0.0.1\nTimeout 60\nMaxClients 8\nLogLevel Info\n"
                         "LogFile \"" +
                         (folder_ / "tinyproxy.log").string() +
                         "\"\nAllow 127.0.0.1\nXTinyproxy Yes\n";
    // With an empty user no BasicAuth line is written, so the proxy asks for no credentials.
    if (!user.empty()) {
        config += "BasicAuth " + user + " " + password + "\n";
    }
    const auto configPath = folder_ / "tinyproxy.conf";
    WriteWholeFile(configPath, config);
    pid_ = fork();
    if (pid_ == 0) {
        execl(kTinyproxyProgram, kTinyproxyProgram, "-d", "-c", configPath.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit skips the parent's atexit handlers and the stdio
        // buffers copied by fork.
        _exit(127);
    }
    // 200 tries at 50 ms; the constructor returns even if the port never opens, so callers check
    // running().
    for (int i = 0; i < 200 && !Accepts(port_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TinyproxyProcess::~TinyproxyProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool TinyproxyProcess::Installed() {
    return access(kTinyproxyProgram, X_OK) == 0;
}

bool TinyproxyProcess::running() const {
    return pid_ > 0 && Accepts(port_);
}

std::string TinyproxyProcess::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TinyproxyProcess::Log() const {
    return ReadWholeFile(folder_ / "tinyproxy.log");
}

}  // namespace nvse::test
