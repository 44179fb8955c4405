// Posts through a real HTTP proxy (tinyproxy) named by the environment, as users behind a proxy
// configure it.
#include <WebLink/WebLink.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "https_test_server.h"
#include "raw_http_server.h"
#include "support/temp_folder.h"
#include "test_certificates.h"
#include "tinyproxy_process.h"
#include "weblink_test_support.h"

namespace nvse::test {
namespace {

// A short body; these tests check the route, not the content.
const std::string kBody = "<RPN/>";

class WebLinkProxyTest : public ::testing::Test {
  protected:
    // Without tinyproxy every test here is skipped. Clearing the no_proxy and all_proxy forms
    // leaves each test's own settings as the only ones read.
    void SetUp() override {
        if (!TinyproxyProcess::Installed()) {
            GTEST_SKIP() << "tinyproxy is not installed";
        }
        for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(name);
        }
    }
    // Undoes what the tests set, so later tests in the process start with no proxy and no bundle.
    void TearDown() override {
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        unsetenv("no_proxy");
        unsetenv("NVSE_CA_BUNDLE");
    }
};

// The proxy writes its name into the head it forwards, which shows the post went through it rather
// than straight to the server.
TEST_F(WebLinkProxyTest, HttpPostGoesThroughTheProxyFromTheEnvironment) {
    TempFolder folder;
    TinyproxyProcess proxy(std::filesystem::path(folder.Path()));
    ASSERT_TRUE(proxy.running());
    RawHttpServer server;
    server.SetAnswer({200, "OK", "<RPN/>"});
    setenv("http_proxy", proxy.Url().c_str(), 1);

    Session session;
    EventLog log;
    ASSERT_EQ(session.Post(log, server.Url(), kBody, folder.Path(), ReportHeaders(kBody)), WL_OK);
    ASSERT_TRUE(log.WaitForCompletion());
    ASSERT_EQ(log.completion().error, WL_OK) << ErrorString(log.completion().error);
    EXPECT_EQ(ReadWholeFile(log.completion().path), "<RPN/>");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].head.find("tinyproxy"), std::string::npos)
        << "the proxy marks what it forwards:\n"
        << requests[0].head;
    EXPECT_EQ(requests[0].body, "<RPN/>");
}

TEST_F(WebLinkProxyTest, NoProxyListBypassesTheProxy) {
    TempFolder folder;
    RawHttpServer server;
    setenv("http_proxy", "http://127.0.0.1:9", 1);  // nothing listens there
    // no_proxy must win over http_proxy. If the proxy were used, the post would fail instead of
    // completing with WL_OK.
    setenv("no_proxy", "127.0.0.1", 1);

    Session session;
    EventLog log;
    ASSERT_EQ(session.Post(log, server.Url(), kBody, folder.Path(), ""), WL_OK);
    ASSERT_TRUE(log.WaitForCompletion());
    EXPECT_EQ(log.completion().error, WL_OK) << ErrorString(log.completion().error);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].head.find("tinyproxy"), std::string::npos);
}

// One proxy and one server serve two passes, each with a fresh Session. With the test authority's
// bundle the post succeeds. Without it, verification fails with WL_E_TLS_VERIFY_BASE + 20, so
// tunnelling does not relax the check.
TEST_F(WebLinkProxyTest, HttpsPostTunnelsThroughTheProxyAndStillChecksTheCertificate) {
    TempFolder folder;
    TestCertificates certificates(std::filesystem::path(folder.Path()));
    TinyproxyProcess proxy(std::filesystem::path(folder.Path()));
    ASSERT_TRUE(proxy.running());
    HttpsTestServer server(certificates.trusted().certificate, certificates.trusted().key,
                           "<RPN/>");
    setenv("https_proxy", proxy.Url().c_str(), 1);

    for (const bool trusted : {true, false}) {
        if (trusted) {
            setenv("NVSE_CA_BUNDLE", certificates.authority().c_str(), 1);
        } else {
            unsetenv("NVSE_CA_BUNDLE");
        }
        Session session;
        EventLog log;
        ASSERT_EQ(session.Post(log, server.Url(), kBody, folder.Path(), ""), WL_OK);
        ASSERT_TRUE(log.WaitForCompletion());
        EXPECT_EQ(log.completion().error, trusted ? WL_OK : WL_E_TLS_VERIFY_BASE + 20)
            << ErrorString(log.completion().error);
    }
    // CONNECT in the proxy's log shows the HTTPS traffic was tunnelled through it.
    EXPECT_NE(ReadWholeFile(std::filesystem::path(folder.Path()) / "tinyproxy.log").find("CONNECT"),
              std::string::npos);
}

}  // namespace
}  // namespace nvse::test
