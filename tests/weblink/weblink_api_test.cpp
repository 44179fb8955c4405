// The library's calls on their own: sessions, argument checks, states, error texts.
#include <WebLink/WebLink.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "support/temp_folder.h"
#include "weblink_test_support.h"

namespace nvse::test {
namespace {

// Only the word 0x0400001A opens a session, and success writes 0 back into it. Zero, one, all ones
// and the two values on either side are each refused with handle 0 and a non-zero word left
// behind.
TEST(WebLinkOpenTest, OpensOnlyForTheKnownInterfaceVersion) {
    ASSERT_EQ(WLInitialize(0), WL_OK);
    ASSERT_EQ(WLInitialize(0), WL_OK) << "a second initialisation is harmless";

    std::uint32_t word = 0x0400001A;
    const WLHandle session = WLOpenInet(&word);
    EXPECT_NE(session, 0u);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(WLCloseInet(session), WL_OK);

    for (const std::uint32_t other : {0u, 1u, 0x04000019u, 0x0400001Bu, 0xFFFFFFFFu}) {
        std::uint32_t value = other;
        EXPECT_EQ(WLOpenInet(&value), 0u) << std::hex << other;
        EXPECT_NE(value, 0u) << "a refused open must not leave the success value in the word";
    }
    EXPECT_EQ(WLOpenInet(nullptr), 0u);
}

// Closing through the wrapper makes the handle invalid for a second close; 0 is never a valid
// session.
TEST(WebLinkOpenTest, SessionsHaveDistinctHandlesAndCloseOnce) {
    Session first;
    Session second;
    EXPECT_NE(first.handle(), second.handle());
    const WLHandle closed = first.handle();
    EXPECT_EQ(first.Close(), WL_OK);
    EXPECT_EQ(WLCloseInet(closed), WL_E_INVALID_HANDLE);
    EXPECT_EQ(WLCloseInet(0), WL_E_INVALID_HANDLE);
}

// The first word must become 0 or 1. The second pointer may be null and is never written; a null
// first pointer is an invalid argument.
TEST(WebLinkStateTest, ConnectedStateAndConnect) {
    std::int32_t connected = -1;
    std::uint32_t unused = 0xABCD;
    EXPECT_EQ(WLGetConnectedState(&connected, &unused), WL_OK);
    EXPECT_TRUE(connected == 0 || connected == 1);
    EXPECT_EQ(unused, 0xABCDu) << "the second word is not touched";
    EXPECT_EQ(WLGetConnectedState(&connected, nullptr), WL_OK);
    EXPECT_EQ(WLGetConnectedState(nullptr, nullptr), WL_E_INVALID_ARGUMENT);
    EXPECT_EQ(WLConnect(0), WL_OK);
}

// One refused WLSendDataRequest per row: which argument is null or empty or whether the session is
// closed, and the status it must give.
struct BadRequestCase {
    const char* name;
    const char* url;
    bool nullData;
    const char* folder;
    bool nullCallback;
    bool closedSession;
    std::int32_t expected;
};

// Names the case in test output.
void PrintTo(const BadRequestCase& c, std::ostream* out) {
    *out << c.name;
}

class WebLinkBadRequestTest : public ::testing::TestWithParam<BadRequestCase> {};

// target is taken before the Close, so the ClosedSession row passes a handle that was once valid.
// Every row must give handle 0 and its expected status.
TEST_P(WebLinkBadRequestTest, IsRefusedWithoutAHandle) {
    const auto& c = GetParam();
    TempFolder folder;
    Session session;
    const WLHandle target = session.handle();
    if (c.closedSession) {
        session.Close();
    }
    const char data[] = "<RPN/>";
    // "*" stands for the test's own (existing) folder.
    const std::string folderPath = folder.Path();
    const char* folderArg =
        c.folder != nullptr && std::string(c.folder) == "*" ? folderPath.c_str() : c.folder;
    std::int32_t status = 0;
    const WLHandle request =
        WLSendDataRequest(&status, target, c.url, c.nullData ? nullptr : data, sizeof data - 1,
                          folderArg, c.nullCallback ? nullptr : &EventLog::Callback, nullptr);
    EXPECT_EQ(request, 0u);
    EXPECT_EQ(status, c.expected);
}

// All other rows use the same URL, the "*" folder and a real callback, so each differs from a
// valid call only in its named argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebLinkBadRequestTest,
    ::testing::Values(
        BadRequestCase{"NullUrl", nullptr, false, "*", false, false, WL_E_INVALID_ARGUMENT},
        BadRequestCase{"EmptyUrl", "", false, "*", false, false, WL_E_INVALID_ARGUMENT},
        BadRequestCase{"NullData", "http://127.0.0.1:9/", true, "*", false, false,
                       WL_E_INVALID_ARGUMENT},
        BadRequestCase{"NullFolder", "http://127.0.0.1:9/", false, nullptr, false, false,
                       WL_E_INVALID_ARGUMENT},
        BadRequestCase{"EmptyFolder", "http://127.0.0.1:9/", false, "", false, false,
                       WL_E_INVALID_ARGUMENT},
        BadRequestCase{"NullCallback", "http://127.0.0.1:9/", false, "*", true, false,
                       WL_E_INVALID_ARGUMENT},
        BadRequestCase{"ClosedSession", "http://127.0.0.1:9/", false, "*", false, true,
                       WL_E_INVALID_HANDLE}),
    [](const auto& info) { return std::string(info.param.name); });

// With no status word there is nowhere to report to, yet the call must still give no handle.
TEST(WebLinkRequestTest, NullStatusWordGivesNoHandle) {
    TempFolder folder;
    Session session;
    EXPECT_EQ(WLSendDataRequest(nullptr, session.handle(), "http://127.0.0.1:9/", "x", 1,
                                folder.Path().c_str(), &EventLog::Callback, nullptr),
              0u);
}

// A folder name of exactly WL_MAX_PATH characters must be refused as an invalid argument.
TEST(WebLinkRequestTest, OverlongFolderIsRefused) {
    Session session;
    const std::string folder(WL_MAX_PATH, 'a');
    std::int32_t status = 0;
    EXPECT_EQ(WLSendDataRequest(&status, session.handle(), "http://127.0.0.1:9/", "x", 1,
                                folder.c_str(), &EventLog::Callback, nullptr),
              0u);
    EXPECT_EQ(status, WL_E_INVALID_ARGUMENT);
}

// A request handle must be refused with another session, as 0, or offset by 1000. Once its session
// closes it is refused as well. No completion is logged, since WLInitiate never succeeded.
TEST(WebLinkRequestTest, HandlesAreCheckedAgainstTheirSession) {
    TempFolder folder;
    Session session;
    Session other;
    EventLog log;
    std::int32_t status = -1;
    const WLHandle request =
        WLSendDataRequest(&status, session.handle(), "http://127.0.0.1:9/", "x", 1,
                          folder.Path().c_str(), &EventLog::Callback, &log);
    ASSERT_EQ(status, WL_OK);
    ASSERT_NE(request, 0u);
    EXPECT_NE(request, session.handle());

    EXPECT_EQ(WLInitiate(other.handle(), request, 0, 0), WL_E_INVALID_HANDLE);
    EXPECT_EQ(WLSetHTTPInfo(0, 0, 1, 0, "", 0, 30000), WL_E_INVALID_HANDLE);
    EXPECT_EQ(WLSetSSLInfo(request + 1000, 2), WL_E_INVALID_HANDLE);

    EXPECT_EQ(session.Close(), WL_OK);
    EXPECT_EQ(WLSetHTTPInfo(request, 0, 1, 0, "", 0, 30000), WL_E_INVALID_HANDLE)
        << "closing the session frees its requests";
    EXPECT_EQ(log.completions(), 0) << "a request never started never completes";
}

// Each code here, including plain numbers, a negative one and an unknown one, must give a
// non-empty text. HTTP codes are the base plus the status: 503 gets its reason phrase, 299 gets
// none. An unknown code's text names the number.
TEST(WebLinkErrorStringTest, EveryCodeHasAText) {
    const std::int32_t codes[] = {WL_OK,
                                  WL_E_INVALID_ARGUMENT,
                                  WL_E_INVALID_HANDLE,
                                  WL_E_BAD_STATE,
                                  WL_E_OUT_OF_MEMORY,
                                  WL_E_RESPONSE_FILE,
                                  WL_E_THREAD,
                                  WL_E_VERSION,
                                  WL_E_IN_CALLBACK,
                                  WL_E_INTERNAL,
                                  7,
                                  28,
                                  60,
                                  WL_E_HTTP_STATUS_BASE + 500,
                                  WL_E_TLS_VERIFY_BASE + 20,
                                  WL_E_TLS_VERIFY_BASE,
                                  -1,
                                  123456789};
    for (const auto code : codes) {
        EXPECT_FALSE(ErrorString(code).empty()) << code;
    }
    EXPECT_EQ(ErrorString(7), "Couldn't connect to server");
    EXPECT_EQ(ErrorString(28), "Timeout was reached");
    EXPECT_EQ(ErrorString(WL_E_HTTP_STATUS_BASE + 503),
              "The server answered with HTTP status 503 (Service Unavailable)");
    EXPECT_EQ(ErrorString(WL_E_HTTP_STATUS_BASE + 299), "The server answered with HTTP status 299");
    EXPECT_NE(ErrorString(WL_E_TLS_VERIFY_BASE + 10).find("certificate has expired"),
              std::string::npos);
    EXPECT_NE(ErrorString(123456789).find("123456789"), std::string::npos);
}

// The size counts the terminating NUL: size 5 gives four characters and a NUL and leaves buffer[5]
// alone, while size 1 gives only the NUL. Size 0, a negative size and a null buffer are invalid.
TEST(WebLinkErrorStringTest, TextIsCutToTheBuffer) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(WLGetErrorString(7, buffer, 5), WL_OK);
    EXPECT_STREQ(buffer, "Coul");
    EXPECT_EQ(buffer[5], 'x') << "nothing is written past the given size";
    EXPECT_EQ(WLGetErrorString(7, buffer, 1), WL_OK);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(WLGetErrorString(7, buffer, 0), WL_E_INVALID_ARGUMENT);
    EXPECT_EQ(WLGetErrorString(7, buffer, -4), WL_E_INVALID_ARGUMENT);
    EXPECT_EQ(WLGetErrorString(7, nullptr, 100), WL_E_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace nvse::test
