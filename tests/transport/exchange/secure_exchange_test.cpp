// The clients over TLS with a test authority trusted only through NVSE_CA_BUNDLE, and through a
// real proxy (tinyproxy) that may ask for a user name and password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "raw_http_server.h"
#include "test_certificates.h"
#include "tinyproxy_process.h"

namespace nvse::test {
namespace {

// Runs both network clients, one per ClientKind, against a TLS collector whose certificates come
// from a TestCertificates set built once per test, and against a tinyproxy process started in the
// scratch folder. SecureExchangeTest adds TLS start-up, a tinyproxy skip and a report-then-payload
// helper to ExchangeTest. ProxyCredentialsTest starts a proxy that wants kProxyUser and
// kProxyPassword in SetUp and stops it in TearDown before the base tears down.
// WebLinkProxyRefusalTest reuses that fixture for the WebLink client alone. Tests set environment
// variables such as NVSE_CA_BUNDLE or http_proxy around MakeClient, then read the exchange log
// records and the notifier's proxiesAsked list.
constexpr char kProxyUser[] = "nvuser";
constexpr char kProxyPassword[] = "pr0xy-S3cret";

class SecureExchangeTest : public ExchangeTest {
  protected:
    // The set is built on first use and then kept, so every case of one test shares one authority
    // and one group of pairs under the scratch folder.
    const TestCertificates& Certificates() {
        if (!certificates_) {
            certificates_ =
                std::make_unique<TestCertificates>(std::filesystem::path(scratch_.Path()));
        }
        return *certificates_;
    }

    // Extra collector arguments go after the certificate and key flags, so StartTlsCollector(pair,
    // {"--port", "8443"}) passes --tls-cert, the certificate, --tls-key, the key, --port, 8443.
    void StartTlsCollector(const CertificatePair& pair, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{"--tls-cert", pair.certificate, "--tls-key", pair.key};
        arguments.insert(arguments.end(), more.begin(), more.end());
        StartCollector(arguments);
    }

    // GTEST_SKIP marks the test skipped and returns from this helper only, which is why
    // ProxyCredentialsTest::SetUp checks IsSkipped after calling it.
    void SkipWithoutTinyproxy() {
        if (!TinyproxyProcess::Installed()) {
            GTEST_SKIP() << "tinyproxy is not installed";
        }
    }

    // Posts a report and, when the answer wants it, a payload; true when both went through.
    bool ReportAndPayload(const std::string& url) {
        // The report must go out exactly once; any other count ends the helper before an answer is
        // read.
        const PostOutcome posted = ConnectAndPostReport(url);
        if (posted.sent != 1) {
            return false;
        }
        // A payload of 100 * 1000 = 100000 bytes is posted only after the collector handed back a
        // positive report ID and SetReportId returned 1; the && chain stops at the first failing
        // step.
        const ResponseRecord answer = Parse(posted.answer);
        return answer.reportId > 0 && client_->SetReportId(answer.reportId) == 1 &&
               PostFile(MakeArchive(100 * 1000)).sent == 1;
    }

    // Null until Certificates() first runs.
    std::unique_ptr<TestCertificates> certificates_;
};

TEST_P(SecureExchangeTest, HttpsPostsOnlyToACertificateThatChecksOut) {
    struct Case {
        const char* name;
        // Member pointer to the accessor that yields the pair, so a case names its certificate
        // before the set exists and Certificates() builds it on first call.
        const CertificatePair& (TestCertificates::*pair)() const;
        bool trustBundle;
        bool posts;
        const char* reason;  // words the log must hold when the post fails
    };
    const std::vector<Case> cases = {
        {"trusted", &TestCertificates::trusted, true, true, ""},
        {"authority not trusted", &TestCertificates::trusted, false, false, "certificate"},
        {"other host", &TestCertificates::otherHost, true, false, "host name"},
        {"self-signed", &TestCertificates::selfSigned, true, false, "certificate"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        StartTlsCollector((Certificates().*item.pair)());
        ASSERT_EQ(collector().url().rfind("https://", 0), 0u) << collector().url();
        // nullopt unsets the variable, which leaves the test authority untrusted in the second
        // case.
        SetEnv("NVSE_CA_BUNDLE", item.trustBundle
                                     ? std::optional<std::string>(Certificates().authority())
                                     : std::nullopt);
        MakeClient(collector().url());
        // Records pile up in one log across cases, so each case compares against the count taken
        // before its own post.
        const std::size_t errorsBefore = Records("Network connection Error:").size();
        const PostOutcome posted = ConnectAndPostReport(collector().url());
        EXPECT_EQ(posted.sent, item.posts ? 1 : 0);
        const auto errors = Records("Network connection Error:");
        if (item.posts) {
            EXPECT_GT(Parse(posted.answer).reportId, 0);
            EXPECT_EQ(errors.size(), errorsBefore);
            continue;
        }
        // A refused certificate must add exactly one Network connection Error record whose text
        // holds the case's reason, for example "host name" for the otherHost pair.
        ASSERT_EQ(errors.size(), errorsBefore + 1);
        EXPECT_NE(errors.back().find(item.reason), std::string::npos) << errors.back();
    }
}

// Plain HTTP goes through the proxy named by http_proxy; the proxy's log must show the collector
// URL, and nobody is asked for proxy credentials because this proxy wants none.
TEST_P(SecureExchangeTest, PostsGoThroughAProxyFromTheEnvironment) {
    SkipWithoutTinyproxy();
    TinyproxyProcess proxy(std::filesystem::path(scratch_.Path()));
    ASSERT_TRUE(proxy.running());
    StartCollector();
    SetEnv("http_proxy", proxy.Url());
    MakeClient(collector().url());
    EXPECT_TRUE(ReportAndPayload(collector().url())) << NetworkErrors();
    EXPECT_NE(proxy.Log().find(collector().url()), std::string::npos) << proxy.Log();
    EXPECT_TRUE(notifier_.proxiesAsked.empty());
}

// HTTPS passes the proxy as a CONNECT tunnel, and the client must still check the collector's
// certificate inside it.
TEST_P(SecureExchangeTest, HttpsTunnelsThroughTheProxyAndStillChecksTheCertificate) {
    SkipWithoutTinyproxy();
    TinyproxyProcess proxy(std::filesystem::path(scratch_.Path()));
    ASSERT_TRUE(proxy.running());
    StartTlsCollector(Certificates().trusted());
    SetEnv("https_proxy", proxy.Url());
    MakeClient(collector().url());
    SetEnv("NVSE_CA_BUNDLE", Certificates().authority());
    EXPECT_TRUE(ReportAndPayload(collector().url())) << NetworkErrors();
    EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos);

    // With the bundle cleared, a freshly made client must fail the same tunnelled post, and the
    // network errors must mention the certificate.
    SetEnv("NVSE_CA_BUNDLE", std::nullopt);
    MakeClient(collector().url());
    EXPECT_EQ(ConnectAndPostReport(collector().url()).sent, 0);
    EXPECT_NE(NetworkErrors().find("certificate"), std::string::npos) << NetworkErrors();
}

// Each test above runs once per ClientKind, with the instance named by KindName.
INSTANTIATE_TEST_SUITE_P(BothClients, SecureExchangeTest,
                         ::testing::Values(ClientKind::kWebLink, ClientKind::kWinInet), KindName);

// --- a proxy that wants credentials ------------------------------------------------------------

class ProxyCredentialsTest : public SecureExchangeTest {
  protected:
    // When tinyproxy is missing, the base is set up, the skip is recorded and no proxy is started,
    // so proxy_ stays null and TearDown's reset does nothing.
    void SetUp() override {
        SecureExchangeTest::SetUp();
        SkipWithoutTinyproxy();
        if (IsSkipped()) {
            return;
        }
        proxy_ = std::make_unique<TinyproxyProcess>(std::filesystem::path(scratch_.Path()),
                                                    kProxyUser, kProxyPassword);
        ASSERT_TRUE(proxy_->running());
    }
    // The proxy stops before the base fixture tears down.
    void TearDown() override {
        proxy_.reset();
        SecureExchangeTest::TearDown();
    }

    // The password must not reach the log or any file of the user.
    void ExpectPasswordNowhere() {
        EXPECT_EQ(ExchangeLog().find(kProxyPassword), std::string::npos);
        // Besides the exchange log, every regular file under root_ is searched for the raw
        // password; only files named SendError.ini are passed over.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            if (entry.is_regular_file() && entry.path().filename() != "SendError.ini") {
                EXPECT_EQ(ReadWholeFile(entry.path()).find(kProxyPassword), std::string::npos)
                    << entry.path();
            }
        }
    }

    // Settings("nvuser", "wrong") gives "ProxyUser=nvuser\nProxyPassword=wrong\n", the text
    // MakeClient takes as its second argument.
    static std::string Settings(const std::string& user, const std::string& password) {
        return "ProxyUser=" + user + "\nProxyPassword=" + password + "\n";
    }

    std::unique_ptr<TinyproxyProcess> proxy_;
};

TEST_P(ProxyCredentialsTest, CredentialsFromTheSettingsAnswerTheProxyOnce) {
    // Plain HTTP runs first, then HTTPS; proxiesAsked is cleared and the client closed on each
    // pass, so the password check afterwards covers both.
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https through a tunnel" : "http");
        notifier_.proxiesAsked.clear();
        if (secure) {
            StartTlsCollector(Certificates().trusted());
            SetEnv("NVSE_CA_BUNDLE", Certificates().authority());
        } else {
            StartCollector();
        }
        SetEnv(secure ? "https_proxy" : "http_proxy", proxy_->Url());
        MakeClient(collector().url(), Settings(kProxyUser, kProxyPassword));
        EXPECT_TRUE(ReportAndPayload(collector().url())) << NetworkErrors();
        EXPECT_EQ(notifier_.proxiesAsked, std::vector<std::string>{proxy_->Url()})
            << "asked once; the payload post uses the same credentials";
        client_->Close();
    }
    ExpectPasswordNowhere();
}

TEST_P(ProxyCredentialsTest, WrongOrMissingCredentialsFailAfterOneRestart) {
    StartCollector();
    SetEnv("http_proxy", proxy_->Url());
    // First a wrong password, then none: either way the post fails without throwing, the notifier
    // is asked once, and exactly one new Request Status record appears.
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "wrong password" : "no credentials");
        notifier_.proxiesAsked.clear();
        MakeClient(collector().url(), configured ? Settings(kProxyUser, "wrong") : "");
        const std::size_t statusesBefore = Records("Request Status:").size();
        const PostOutcome posted = ConnectAndPostReport(collector().url());
        EXPECT_EQ(posted.sent, 0);
        EXPECT_FALSE(posted.threw) << NetworkErrors();
        EXPECT_EQ(notifier_.proxiesAsked.size(), 1u);
        // tinyproxy turns wrong credentials away with 401 rather than a second 407.
        const auto statuses = Records("Request Status:");
        ASSERT_EQ(statuses.size(), statusesBefore + 1);
        EXPECT_EQ(statuses.back(), configured ? "Unauthorized" : "Proxy Authentication Required");
    }
    // Checked after both passes, so neither pass may have written the wrong password into the
    // exchange log.
    EXPECT_EQ(ExchangeLog().find("wrong"), std::string::npos);
}

TEST_P(ProxyCredentialsTest, ProxyThatRefusesTwiceGetsExactlyOneRestart) {
    // This server answers every request with 407, so the retry with credentials is refused as
    // well: it sees two requests, the notifier is asked once, and only the first status is logged.
    RawHttpServer refusingProxy;
    refusingProxy.SetAnswer({407, "Proxy Authentication Required", "no"});
    SetEnv("http_proxy", refusingProxy.Url(""));
    // Port 9 on the loopback address is only named in the request; the refusing proxy answers it
    // with 407 itself.
    const std::string url = "http://127.0.0.1:9/j/crashbin";
    MakeClient(url, Settings(kProxyUser, kProxyPassword));
    const PostOutcome posted = ConnectAndPostReport(url);
    EXPECT_EQ(posted.sent, 0);
    EXPECT_EQ(refusingProxy.Requests().size(), 2u);
    EXPECT_EQ(notifier_.proxiesAsked.size(), 1u);
    EXPECT_EQ(Records("Request Status:"),
              std::vector<std::string>{"Proxy Authentication Required"});
}

// Only the WinInet client runs these cases; the WebLink client has its own suite below.
INSTANTIATE_TEST_SUITE_P(HttpLayer, ProxyCredentialsTest, ::testing::Values(ClientKind::kWinInet),
                         KindName);

// The WebLink library has no way to give a proxy credentials: its post fails, with the reason
// in the log.
class WebLinkProxyRefusalTest : public ProxyCredentialsTest {};

// The post is refused with one Network connection Error, and the notifier is never asked for proxy
// credentials even though the settings hold them.
TEST_P(WebLinkProxyRefusalTest, ProxyThatWantsCredentialsRefusesThePost) {
    StartCollector();
    SetEnv("http_proxy", proxy_->Url());
    MakeClient(collector().url(), Settings(kProxyUser, kProxyPassword));
    EXPECT_EQ(ConnectAndPostReport(collector().url()).sent, 0);
    EXPECT_EQ(Records("Network connection Error:").size(), 1u);
    EXPECT_TRUE(notifier_.proxiesAsked.empty());
}

INSTANTIATE_TEST_SUITE_P(WebLink, WebLinkProxyRefusalTest, ::testing::Values(ClientKind::kWebLink),
                         KindName);

}  // namespace
}  // namespace nvse::test
