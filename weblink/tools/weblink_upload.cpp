// Posts one file through libWebLink the way the send flow does (the whole file in memory, one
// request) and prints how long the transfer took and how much the peak memory grew meanwhile.
//
//   weblink_upload <url> <file> <response folder> [content type]
//
// Output: one line "bytes=<n> seconds=<s> mbps=<MB/s> hwm_before_kb=<k> hwm_after_kb=<k>";
// exit status 0 when the server answered 200.
#include <WebLink/WebLink.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace {

// Shared between the worker thread that delivers the completion and main, which waits on done.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::int32_t error = -1;
    std::string path;

    // Progress events are ignored. The path is copied out because request.cpp frees the record
    // once the callback returns.
    static std::int32_t OnEvent(std::int32_t kind, const WLEventRecord* record) {
        if (kind != WL_EVENT_COMPLETION) {
            return 0;
        }
        auto* self = static_cast<Completion*>(record->context);
        {
            const std::lock_guard lock(self->mutex);
            self->error = record->error;
            self->path = record->data.completion.path;
            self->finished = true;
        }
        // Notified after the lock is released, so the woken main thread does not block on it at
        // once.
        self->done.notify_all();
        return 0;
    }
};

// Reads the VmHWM line of /proc/self/status; stol skips the blanks and stops at the " kB" unit.
// Returns -1 when the line is absent.
long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <url> <file> <response folder> [content type]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    // A file that cannot be opened yields empty data and an empty post.
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string type = argc > 4 ? argv[4] : "application/x-orvane-data-report";
    // RequestHeaderLines drops the Content-length line and, matching names without case, keeps
    // this Content-type instead of adding its default.
    const std::string headers = "User-Agent: weblink_upload/1/1\r\nContent-type: " + type +
                                "\r\nContent-length:" + std::to_string(data.size()) + "\r\n";

    WLInitialize(0);
    std::uint32_t word = WL_INTERFACE_VERSION;
    const WLHandle session = WLOpenInet(&word);
    Completion completion;
    std::int32_t status = 0;
    const WLHandle request =
        WLSendDataRequest(&status, session, url.c_str(), data.data(), data.size(), argv[3],
                          &Completion::OnEvent, &completion);
    WLSetHTTPInfo(request, 0, 1, 0, headers.c_str(), 0, 30000);
    WLSetSSLInfo(request, 2);

    // Measured after the file is in memory, so the file's buffer is already part of the baseline.
    const long before = PeakResidentKb();
    const auto start = std::chrono::steady_clock::now();
    WLInitiate(session, request, 0, 0);
    {
        std::unique_lock lock(completion.mutex);
        // The predicate covers both a completion that arrives before waiting starts and spurious
        // wake-ups.
        completion.done.wait(lock, [&] { return completion.finished; });
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const long after = PeakResidentKb();
    WLCloseInet(session);
    if (!completion.path.empty()) {
        // Removes the response body, since only the status matters here.
        std::remove(completion.path.c_str());
    }
    // Any non-200 answer also lands here, because request.cpp maps it into the HTTP status range.
    if (completion.error != WL_OK) {
        char text[4096];
        WLGetErrorString(completion.error, text, sizeof text);
        std::fprintf(stderr, "upload failed: %s\n", text);
        return 1;
    }
    std::printf("bytes=%zu seconds=%.4f mbps=%.1f hwm_before_kb=%ld hwm_after_kb=%ld\n",
                data.size(), elapsed.count(), data.size() / elapsed.count() / 1e6, before, after);
    return 0;
}
