#include "tinyproxy_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "loopback_port.h"
#include "support/temp_folder.h"

namespace nvse::test {
TinyproxyProcess::TinyproxyProcess(const std::filesystem::path& folder, const std::string& user,
                                   const std::string& password)
    : folder_(folder), port_(FreeLoopbackPort()) {
    std::string config = "Port " + std::to_string(port_) +
                         "\nListen 127.0.0.1\nTimeout 60\nMaxClients 8\nLogLevel Info\n"
                         "LogFile \"" +
                         (folder_ / "tinyproxy.log").string() +
                         "\"\nAllow 127.0.0.1\nXTinyproxy Yes\n";
    if (!user.empty()) {
        config += "BasicAuth " + user + " " + password + "\n";
    }
    const auto configPath = folder_ / "tinyproxy.conf";
    WriteWholeFile(configPath, config);
    pid_ = fork();
    // In the child, exec replaces the process. If it fails, _exit(127) ends the child without
    // running the parent's destructors or flushing its stdio buffers.
    if (pid_ == 0) {
        execl(kTinyproxyProgram, kTinyproxyProgram, "-d", "-c", configPath.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 200 && !AcceptsOnLoopback(port_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TinyproxyProcess::~TinyproxyProcess() {
    // pid_ is -1 when fork failed. waitpid reaps the child after SIGTERM, so no zombie remains.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool TinyproxyProcess::Installed() {
    return access(kTinyproxyProgram, X_OK) == 0;
}

// True only when a child was started and the port accepts connections right now.
bool TinyproxyProcess::running() const {
    return pid_ > 0 && AcceptsOnLoopback(port_);
}

std::string TinyproxyProcess::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TinyproxyProcess::Log() const {
    return ReadWholeFile(folder_ / "tinyproxy.log");
}

}  // namespace nvse::test
