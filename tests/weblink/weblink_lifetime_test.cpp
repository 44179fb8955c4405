// Closing a session ends its requests for good: the caller may free what it gave them.
#include <WebLink/WebLink.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "raw_http_server.h"
#include "support/temp_folder.h"
#include "weblink_test_support.h"

namespace nvse::test {
namespace {

// A short body; these tests are about when a request ends, not about what it carries.
const std::string kReport = "<RPN><NVNSFMsgsRq><CustomerReportAddRq/></NVNSFMsgsRq></RPN>";

// A socket that listens on 127.0.0.1 and never accepts: connections are made by the kernel and
// the client can send until the buffers are full, then its upload stalls.
class StalledListener {
  public:
    // The kernel completes handshakes into the backlog without any accept, so the client connects
    // and then writes into buffers that nobody drains. The zeroed address has port 0, so bind
    // takes a free port, which getsockname then reads back.
    StalledListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        listen(fd_, 4);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // In each test the listener is declared before the Session, so it is destroyed after the
    // session has closed.
    ~StalledListener() { close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/j/crashbin"; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// The server is silent, so the request waits for an answer after its upload arrived. Close must
// end it without a completion, because the log is destroyed right after.
TEST(WebLinkLifetimeTest, CloseEndsARequestWaitingForAnAnswerWithoutACallback) {
    RawHttpServer server;
    server.SetSilent(true);
    TempFolder folder;
    Session session;
    auto log = std::make_unique<EventLog>();
    ASSERT_EQ(session.Post(*log, server.Url(), kReport, folder.Path(), ReportHeaders(kReport)),
              WL_OK);
    // The request is known to have reached the server, so Close cancels a request in flight, not
    // one that has yet to start.
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(60)));

    EXPECT_EQ(session.Close(), WL_OK);
    EXPECT_EQ(log->completions(), 0);
    log.reset();  // the caller's record may go now; a late callback would touch freed memory
    EXPECT_TRUE(folder.Entries().empty()) << "the unused response file is removed";
}

// 64 MiB is far more than the loopback buffers hold, so the upload stalls part way. The payload is
// freed right after Close, so the library must not read it again.
TEST(WebLinkLifetimeTest, CloseEndsAStalledUploadAndThePostedDataMayBeFreed) {
    StalledListener listener;
    TempFolder folder;
    Session session;
    EventLog log;
    auto payload = std::make_unique<std::string>(64 * 1024 * 1024, 'z');
    ASSERT_EQ(session.Post(log, listener.Url(), *payload, folder.Path(), ReportHeaders(*payload)),
              WL_OK);
    // Wait until the upload is under way (some bytes went out) before closing.
    for (int i = 0; i < 600 && log.progress().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(log.progress().empty());

    EXPECT_EQ(session.Close(), WL_OK);
    payload.reset();
    // The counts are taken after Close and the free; a later callback would add progress or a
    // completion.
    const auto seen = log.progress().size();
    EXPECT_EQ(log.completions(), 0);
    EXPECT_EQ(log.progress().size(), seen);
    // An amount below 64 MiB shows that the upload was cut short rather than finished before
    // Close.
    EXPECT_LT(log.progress().back().amount, 64u * 1024u * 1024u);
}

// Close ends running requests, but an answer file already handed over in a completion stays
// readable after it.
TEST(WebLinkLifetimeTest, ACompletedAnswerFileStaysWithTheCallerAfterClose) {
    RawHttpServer server;
    server.SetAnswer({200, "OK", "<RPN/>"});
    TempFolder folder;
    Session session;
    EventLog log;
    ASSERT_EQ(session.Post(log, server.Url(), kReport, folder.Path(), ""), WL_OK);
    ASSERT_TRUE(log.WaitForCompletion());
    ASSERT_EQ(log.completion().error, WL_OK);
    EXPECT_EQ(session.Close(), WL_OK);
    EXPECT_EQ(ReadWholeFile(log.completion().path), "<RPN/>");
}

// Calls WLCloseInet on the session from inside the completion callback and keeps its result. It
// then forwards every event to log, because EventLog::Callback takes its EventLog from
// record->context.
struct CloseFromCallback {
    WLHandle session = 0;
    std::int32_t closeResult = -1;
    EventLog log;

    static std::int32_t Callback(std::int32_t kind, const WLEventRecord* record) {
        auto* self = static_cast<CloseFromCallback*>(record->context);
        if (kind == WL_EVENT_COMPLETION) {
            self->closeResult = WLCloseInet(self->session);
        }
        // record is const, so the replaced context goes into a copy.
        WLEventRecord forwarded = *record;
        forwarded.context = &self->log;
        return EventLog::Callback(kind, &forwarded);
    }
};

// Built from the raw calls so that the callback and context are the CloseFromCallback wrapper, not
// a plain EventLog.
TEST(WebLinkLifetimeTest, CloseFromInsideACallbackIsRefusedInsteadOfWaitingForItself) {
    RawHttpServer server;
    TempFolder folder;
    Session session;
    CloseFromCallback state;
    state.session = session.handle();
    std::int32_t status = -1;
    const std::string url = server.Url();
    const WLHandle request =
        WLSendDataRequest(&status, session.handle(), url.c_str(), "x", 1, folder.Path().c_str(),
                          &CloseFromCallback::Callback, &state);
    ASSERT_EQ(status, WL_OK);
    ASSERT_EQ(WLInitiate(session.handle(), request, 0, 0), WL_OK);
    ASSERT_TRUE(state.log.WaitForCompletion());
    EXPECT_EQ(state.closeResult, WL_E_IN_CALLBACK);
    // Session still holds its handle, so the refused close left the session open.
    EXPECT_EQ(session.Close(), WL_OK) << "the session is still open and closes normally";
}

}  // namespace
}  // namespace nvse::test
