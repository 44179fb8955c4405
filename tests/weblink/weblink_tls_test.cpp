// Posts over HTTPS: certificates are always checked, against the system store or the bundle
// named by NVSE_CA_BUNDLE.
#include <WebLink/WebLink.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <ostream>
#include <string>

#include "https_test_server.h"
#include "support/temp_folder.h"
#include "test_certificates.h"
#include "weblink_test_support.h"

namespace nvse::test {
namespace {

// The answer the server gives when the handshake succeeds.
const std::string kAnswer = "<RPN><ReportID>5</ReportID></RPN>";

// Which of the three TestCertificates pairs the server presents.
enum class Certificate { kTrusted, kOtherHost, kSelfSigned };

// expected is the completion's error, and textPart must appear in its error string.
struct TlsCase {
    const char* name;
    Certificate certificate;
    bool trustTestAuthority;  // NVSE_CA_BUNDLE names the test authority
    std::int32_t level;       // WLSetSSLInfo's argument
    std::int32_t expected;
    const char* textPart;
};

// Names the case in test output.
void PrintTo(const TlsCase& c, std::ostream* out) {
    *out << c.name;
}

class WebLinkTlsTest : public ::testing::TestWithParam<TlsCase> {
  protected:
    // Every case uses the same certificates, so they are made once per suite in one folder and
    // freed in reverse order of creation.
    static void SetUpTestSuite() {
        folder_ = new TempFolder();
        certificates_ = new TestCertificates(std::filesystem::path(folder_->Path()));
    }
    static void TearDownTestSuite() {
        delete certificates_;
        delete folder_;
    }
    // Only some cases set NVSE_CA_BUNDLE, so it is removed after each case to keep it from
    // carrying into the next.
    void TearDown() override { unsetenv("NVSE_CA_BUNDLE"); }

    // kSelfSigned breaks out to the last return, which also serves any value outside the enum.
    static const CertificatePair& Pair(Certificate which) {
        switch (which) {
            case Certificate::kTrusted:
                return certificates_->trusted();
            case Certificate::kOtherHost:
                return certificates_->otherHost();
            case Certificate::kSelfSigned:
                break;
        }
        return certificates_->selfSigned();
    }

    static TempFolder* folder_;
    static TestCertificates* certificates_;
};

TempFolder* WebLinkTlsTest::folder_ = nullptr;
TestCertificates* WebLinkTlsTest::certificates_ = nullptr;

// Raw calls let each case pass its own level to WLSetSSLInfo. A failed check must still give a
// detail text and leave no file.
TEST_P(WebLinkTlsTest, ChecksTheServerCertificate) {
    const auto& c = GetParam();
    if (c.trustTestAuthority) {
        setenv("NVSE_CA_BUNDLE", certificates_->authority().c_str(), 1);
    }
    const auto& pair = Pair(c.certificate);
    HttpsTestServer server(pair.certificate, pair.key, kAnswer);
    TempFolder responses;
    Session session;
    EventLog log;

    std::int32_t status = -1;
    const std::string url = server.Url();
    // 6 is the length of "<RPN/>".
    const WLHandle request = WLSendDataRequest(&status, session.handle(), url.c_str(), "<RPN/>", 6,
                                               responses.Path().c_str(), &EventLog::Callback, &log);
    ASSERT_EQ(status, WL_OK);
    ASSERT_EQ(WLSetHTTPInfo(request, 0, 1, 0, ReportHeaders("<RPN/>").c_str(), 0, 30000), WL_OK);
    ASSERT_EQ(WLSetSSLInfo(request, c.level), WL_OK);
    ASSERT_EQ(WLInitiate(session.handle(), request, 0, 0), WL_OK);
    ASSERT_TRUE(log.WaitForCompletion());

    const auto done = log.completion();
    EXPECT_EQ(done.error, c.expected) << ErrorString(done.error) << " / " << done.detail;
    EXPECT_NE(ErrorString(done.error).find(c.textPart), std::string::npos)
        << ErrorString(done.error);
    if (c.expected == WL_OK) {
        EXPECT_EQ(ReadWholeFile(done.path), kAnswer);
    } else {
        EXPECT_FALSE(done.detail.empty());
        EXPECT_TRUE(responses.Entries().empty());
    }
}

// LevelCannotSwitchTheCheckOff passes level 0 and still fails the same way as UnknownAuthority.
// WrongHostName expects the bare WL_E_TLS_VERIFY_BASE.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebLinkTlsTest,
    ::testing::Values(TlsCase{"TrustedThroughTheBundle", Certificate::kTrusted, true, 2, WL_OK,
                              "No error"},
                      TlsCase{"UnknownAuthority", Certificate::kTrusted, false, 2,
                              WL_E_TLS_VERIFY_BASE + 20, "unable to get local issuer certificate"},
                      TlsCase{"LevelCannotSwitchTheCheckOff", Certificate::kTrusted, false, 0,
                              WL_E_TLS_VERIFY_BASE + 20, "unable to get local issuer certificate"},
                      TlsCase{"SelfSigned", Certificate::kSelfSigned, true, 2,
                              WL_E_TLS_VERIFY_BASE + 18, "self-signed certificate"},
                      TlsCase{"WrongHostName", Certificate::kOtherHost, true, 2,
                              WL_E_TLS_VERIFY_BASE, "not issued for the server's host name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nvse::test
