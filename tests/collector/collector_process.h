// The collector program run for a test: started on a free port of 127.0.0.1 with its own data
// folder, stopped (SIGTERM) at the end.
#ifndef NVSE_TESTS_COLLECTOR_COLLECTOR_PROCESS_H_
#define NVSE_TESTS_COLLECTOR_COLLECTOR_PROCESS_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nvse::test {

// Runs the collector with arguments and waits for it to end; its exit status and output.
struct CollectorRun {
    int exitStatus = -1;
    std::string output;
};
CollectorRun RunCollector(const std::vector<std::string>& arguments);

class CollectorProcess {
  public:
    // Starts the collector with --port 0 --data dataFolder and the extra arguments, and waits for
    // its "listening on" line.
    CollectorProcess(const std::filesystem::path& dataFolder,
                     const std::vector<std::string>& extraArguments = {});
    ~CollectorProcess();
    CollectorProcess(const CollectorProcess&) = delete;
    CollectorProcess& operator=(const CollectorProcess&) = delete;

    // The collection URL from the "listening on" line.
    const std::string& url() const { return url_; }
    const std::string& firstLine() const { return firstLine_; }
    // scheme://host:port
    std::string Origin() const;
    int port() const { return port_; }

    // Stops the collector (SIGTERM) and gives its exit status (-1 when it had to be killed).
    int Stop();

  private:
    pid_t pid_ = -1;
    std::string firstLine_;
    std::string url_;
    int port_ = 0;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_COLLECTOR_COLLECTOR_PROCESS_H_
