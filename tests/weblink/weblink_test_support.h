// What the network library's tests share: a record of the events one request delivered, an open
// session that is closed at the end, and a helper that starts a post the way the send flow does.
#ifndef NVSE_TESTS_WEBLINK_WEBLINK_TEST_SUPPORT_H_
#define NVSE_TESTS_WEBLINK_WEBLINK_TEST_SUPPORT_H_

#include <WebLink/WebLink.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace nvse::test {

// The header block the send flow gives with a report post of body.
std::string ReportHeaders(const std::string& body);

std::string ErrorString(std::int32_t status);

class EventLog {
  public:
    struct Progress {
        std::int32_t kind;
        std::uint64_t total;
        std::uint64_t amount;
        void* context;
    };
    struct Completion {
        std::int32_t error = -1;
        std::string path;
        std::uint32_t flags = 0;
        std::int32_t httpStatus = 0;
        std::string detail;
        void* context = nullptr;
    };

    static std::int32_t Callback(std::int32_t kind, const WLEventRecord* record);

    // Waits for the completion event; false when none came within limit (a hung test, not a
    // measured time).
    bool WaitForCompletion(std::chrono::seconds limit = std::chrono::seconds(120));

    std::vector<Progress> progress();
    Completion completion();
    int completions();
    bool progressAfterCompletion();

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<Progress> progress_;
    Completion completion_;
    int completions_ = 0;
    bool progressAfterCompletion_ = false;
};

class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    WLHandle handle() const { return handle_; }
    // Closes now (the destructor then does nothing); returns WLCloseInet's result.
    std::int32_t Close();

    // Makes, configures and starts a post of data to url with the events going to log; the
    // status of the first failing step, or 0. data is read while the request runs, so it must
    // outlive the completion or the session (a temporary is refused at compile time).
    std::int32_t Post(EventLog& log, const std::string& url, const std::string& data,
                      const std::string& folder, const std::string& headers,
                      std::int32_t timeoutMs = 30000, WLHandle* request = nullptr);
    std::int32_t Post(EventLog& log, const std::string& url, std::string&& data,
                      const std::string& folder, const std::string& headers,
                      std::int32_t timeoutMs = 30000, WLHandle* request = nullptr) = delete;

  private:
    WLHandle handle_ = 0;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_WEBLINK_WEBLINK_TEST_SUPPORT_H_
