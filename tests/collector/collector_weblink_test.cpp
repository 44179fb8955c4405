// The whole exchange as the library's network client makes it: the report, then the payload
// archive with the report ID as query, over HTTP and over HTTPS.
#include <WebLink/WebLink.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "collector_fixture.h"
#include "test_certificates.h"
#include "weblink_test_support.h"

namespace nvse::test {
namespace {

// Runs once over HTTP and once over HTTPS. TearDown clears NVSE_CA_BUNDLE so the HTTPS run's test
// authority does not reach later tests.
class CollectorExchangeTest : public CollectorTest, public ::testing::WithParamInterface<bool> {
  protected:
    void TearDown() override { unsetenv("NVSE_CA_BUNDLE"); }
};

TEST_P(CollectorExchangeTest, ReportThenPayloadThroughWebLink) {
    const bool https = GetParam();
    std::unique_ptr<TestCertificates> certificates;
    if (https) {
        certificates = std::make_unique<TestCertificates>(std::filesystem::path(folder_.Path()));
        // The client takes its trusted authority from NVSE_CA_BUNDLE, so it can check the
        // certificate the collector serves from trusted() against the test authority.
        setenv("NVSE_CA_BUNDLE", certificates->authority().c_str(), 1);
        Start({"--tls-cert", certificates->trusted().certificate, "--tls-key",
               certificates->trusted().key});
        ASSERT_EQ(collector().url().rfind("https://", 0), 0u);
    } else {
        Start();
    }
    TempFolder responses;
    Session session;

    const std::string report = ReportXml();
    EventLog reportLog;
    // WL_OK from Post only means the request was started. The outcome arrives through reportLog,
    // and the answer body is written to a file under responses, whose path completion() gives.
    ASSERT_EQ(
        session.Post(reportLog, collector().url(), report, responses.Path(), ReportHeaders(report)),
        WL_OK);
    ASSERT_TRUE(reportLog.WaitForCompletion());
    const auto reportDone = reportLog.completion();
    ASSERT_EQ(reportDone.error, WL_OK) << ErrorString(reportDone.error) << reportDone.detail;
    const std::string answer = ReadWholeFile(reportDone.path);
    EXPECT_EQ(ElementText(answer, "SendPayload"), "true");
    const std::string id = ElementText(answer, "ReportID");
    ASSERT_EQ(id, "1");

    const std::string archive =
        ZipArchive(std::filesystem::path(folder_.Path()), {{"MemDump.dmp", "MDMP"}});
    EventLog payloadLog;
    // The payload goes to the same URL with ?reportid= and the ID from the first answer. The
    // collector must store it byte for byte as payloads/1.zip in its data folder.
    ASSERT_EQ(session.Post(payloadLog, collector().url() + "?reportid=" + id, archive,
                           responses.Path(), ReportHeaders(archive)),
              WL_OK);
    ASSERT_TRUE(payloadLog.WaitForCompletion());
    ASSERT_EQ(payloadLog.completion().error, WL_OK) << ErrorString(payloadLog.completion().error);
    EXPECT_EQ(ReadWholeFile(DataPath() / "payloads" / "1.zip"), archive);
}

INSTANTIATE_TEST_SUITE_P(Schemes, CollectorExchangeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

TEST_F(CollectorTest, WebLinkSeesARefusedPayloadAsAnHttpStatus) {
    Start();
    TempFolder responses;
    Session session;
    EventLog log;
    const std::string notZip = "not a zip";
    ASSERT_EQ(session.Post(log, collector().url() + "?reportid=12", notZip, responses.Path(),
                           ReportHeaders(notZip)),
              WL_OK);
    ASSERT_TRUE(log.WaitForCompletion());
    // The refused payload comes back as a 404 status. The library reports that as
    // WL_E_HTTP_STATUS_BASE plus the status, and ErrorString includes the number.
    EXPECT_EQ(log.completion().error, WL_E_HTTP_STATUS_BASE + 404);
    EXPECT_NE(ErrorString(log.completion().error).find("404"), std::string::npos);
}

}  // namespace
}  // namespace nvse::test
