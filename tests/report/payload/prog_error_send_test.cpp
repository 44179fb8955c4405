// The programmer-error entry points send real programmer-error reports: the report, then the
// payload archive the server asks for, to a collection server on 127.0.0.1.
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "report/payload/payload_test_support.h"
#include "report/payload/zip_directory.h"

namespace nvse::testing {
namespace {

// Answers every report with ID 42 and asks for its payload; keeps what was posted.
class CollectionServer {
  public:
    CollectionServer() {
        // Runs on the server's own threads, so every record is made under mutex_, and the header
        // fields are kept for every request before the body is sorted.
        server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mutex_);
            headers_.push_back(request.headers);
            // A post with a reportid parameter counts as the payload upload and gets a plain
            // acknowledgement. Any other post counts as a report, and its answer asks for the
            // payload, so one send makes two requests.
            if (request.has_param("reportid")) {
                payloads_.push_back(request.body);
                response.set_content("<RPN><ReportID>42</ReportID></RPN>", "text/xml");
                return;
            }
            reports_.push_back(request.body);
            response.set_content(
                "<RPN><ReportID>42</ReportID><SendPayload>true</SendPayload></RPN>", "text/xml");
        });
        // Binds to a free port on loopback, so Url() is only known after construction and several
        // servers can exist at once, as the injection test needs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound already: a connection made before the thread listens waits in the backlog.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop that comes before the listening loop runs would be lost (the join would wait
        // for ever), so the server is only used once it listens.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Stop has to come before join, because the thread returns from listen_after_bind only once
    // the server is stopped.
    ~CollectionServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/crashbin"; }
    // Returns a copy made under the lock, so the test can read it while the server thread may
    // still append; Payloads and Headers work the same way.
    std::vector<std::string> Reports() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    std::vector<std::string> Payloads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return payloads_;
    }
    // The header fields of every request, in order of arrival.
    std::vector<httplib::Headers> Headers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return headers_;
    }

  private:
    // Destroyed after thread_, which the destructor has already joined, so the server outlives the
    // listening loop.
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards the three record vectors below, which the handler and the test share.
    std::mutex mutex_;
    std::vector<std::string> reports_;
    std::vector<std::string> payloads_;
    std::vector<httplib::Headers> headers_;
};

// The member server_ is built before SetUp runs, so its port is already bound when the settings
// file is written.
class ProgErrorSendTest : public PayloadTest {
  protected:
    void SetUp() override {
        PayloadTest::SetUp();
        // Points the sender at this fixture's server through the settings file beside the host
        // executable.
        WriteSettings("Send2Url=" + server_.Url() + "\nNonInteractiveSend=1\n");
    }
    // The payload archive the server received, written out and read back.
    ZipDirectory ReceivedArchive(std::string* payloadXml) {
        const std::vector<std::string> payloads = server_.Payloads();
        // Exactly one payload upload is expected. If none arrived, an empty directory (valid
        // false, no entries) goes back and payloadXml is left as it was.
        EXPECT_EQ(payloads.size(), 1u);
        if (payloads.empty()) {
            return {};
        }
        // The posted body is written to disk because the archive tester, the extractor and
        // ReadZipDirectory all take paths.
        const std::string path = tree_.Path("received.zip");
        WriteWholeFile(path, payloads[0]);
        ExpectArchiveTestsClean(path);
        const std::string extracted = Extract(path);
        ExpectWellFormedXml(extracted + "/Report.xml");
        *payloadXml = ReadWholeFile(extracted + "/Report.xml");
        return ReadZipDirectory(path);
    }

    CollectionServer server_;
};

// Lists entry names in central-directory order, so comparisons also check the order in which the
// archive was written.
std::vector<std::string> Names(const ZipDirectory& directory) {
    std::vector<std::string> names;
    for (const ZipEntry& entry : directory.entries) {
        names.push_back(entry.name);
    }
    return names;
}

TEST_F(ProgErrorSendTest, ProgErrorWithFilesPostsReportAndPayload) {
    const std::string attached = tree_.Folder("logs") + "/session.log";
    WriteWholeFile(attached, "session log\n");
    ASSERT_EQ(UDSendProgErrorWithFiles(7, 10, "a.src", attached.c_str(), 0, UD_FLAGS_DEFAULT, 0),
              1);

    // The single report post is answered with a payload request, which produces the single upload
    // that ReceivedArchive checks.
    ASSERT_EQ(server_.Reports().size(), 1u);
    const std::string report = server_.Reports()[0];
    EXPECT_NE(report.find("<ErrorCode>1014000010</ErrorCode>"), std::string::npos) << report;
    std::string payloadXml;
    const ZipDirectory archive = ReceivedArchive(&payloadXml);
    // The attached log is stored under its bare file name, after the report's own three files.
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"ReportHeader.xml", "MemDump.dmp",
                                                        "Report.xml", "session.log"}));
    EXPECT_NE(payloadXml.find("<ErrorType>ProgrammersError</ErrorType>"), std::string::npos);
    EXPECT_NE(payloadXml.find("<ProgErrorInfo><ErrorID>7</ErrorID><LineNumber>10</LineNumber>"
                              "<SourceFileName>a.src</SourceFileName></ProgErrorInfo>"),
              std::string::npos)
        << payloadXml;
    EXPECT_NE(payloadXml.find("<Modules><Module>"), std::string::npos);
    // After sending, the dump and the archive made in the temporary folder are gone.
    EXPECT_FALSE(std::filesystem::exists(TempFolder() + "MemDump.dmp")) << "cleaned up";
    EXPECT_FALSE(std::filesystem::exists(TempFolder() + "nvhost.zip"));
}

TEST_F(ProgErrorSendTest, ProgErrorWithItsOwnFlagsSendsOnlyWhatTheyAskFor) {
    // With UD_FLAG_OS_INFO alone in place of the default flags, the dump and the module list are
    // left out, so the archive holds just the two XML files.
    ASSERT_EQ(UDSendProgError(3, 20000, "b.src", 0, UD_FLAG_OS_INFO, 0), 1);
    std::string payloadXml;
    const ZipDirectory archive = ReceivedArchive(&payloadXml);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"ReportHeader.xml", "Report.xml"}));
    // The OS section follows the closing of the error section directly.
    EXPECT_NE(payloadXml.find("</ErrorInfo><OSInfo>"), std::string::npos) << payloadXml;
    EXPECT_EQ(payloadXml.find("<Modules>"), std::string::npos);
}

TEST_F(ProgErrorSendTest, ProgErrorWithProductInfoNamesTheProductInItsReport) {
    // The program and data folders are null; the other texts replace the product for this one
    // report only.
    ASSERT_EQ(
        UDSendProgErrorWithProductInfo(1, 2, "c.src", "Other", "Sub", "9", "R9", nullptr, nullptr),
        1);
    ASSERT_EQ(server_.Reports().size(), 1u);
    EXPECT_NE(server_.Reports()[0].find("<ProductName>Other</ProductName>"), std::string::npos);
    // "Norvik" is the name ReportTest::SetUp installed, so the override did not outlive the call.
    EXPECT_STREQ(UploadData::m_ProdInfo.GetProdName(), "Norvik") << "restored afterwards";
    EXPECT_EQ(server_.Payloads().size(), 1u);
}

// The host may hand the process-wide product's own texts back to the function.
TEST_F(ProgErrorSendTest, ProgErrorWithProductInfoTakesTheProductsOwnTexts) {
    const ProdInfo& product = UploadData::m_ProdInfo;
    // Each argument points into the very object the call overrides and then restores, so the
    // report must still carry the values ReportTest::SetUp set.
    ASSERT_EQ(UDSendProgErrorWithProductInfo(1, 2, "c.src", product.GetProdName(),
                                             product.GetSubProdName(), product.GetProdVersion(),
                                             product.GetProdRelease(), product.GetProgDir(),
                                             product.GetDataDir()),
              1);
    ASSERT_EQ(server_.Reports().size(), 1u);
    const std::string report = server_.Reports()[0];
    EXPECT_NE(report.find("<ProductName>Norvik</ProductName>"), std::string::npos) << report;
    EXPECT_NE(report.find("<ProductVersion>9.1</ProductVersion>"), std::string::npos) << report;
    EXPECT_STREQ(UploadData::m_ProdInfo.GetProdName(), "Norvik");
}

// A second send of the same object archives each file once, as the first did.
TEST_F(ProgErrorSendTest, SameObjectSentTwiceArchivesEachFileOnce) {
    const std::string attached = tree_.Folder("logs") + "/session.log";
    WriteWholeFile(attached, "session log\n");
    // The same object is sent twice, so whatever it keeps after the first send is the input to the
    // second.
    ProgErrorData data(7, 10, "a.src");
    data.AddFile(attached, "");
    // Both calls take the same arguments and must each return 1 for two uploads to exist.
    ASSERT_EQ(UDSendDataReport(&data, 0, 0), 1);
    ASSERT_EQ(UDSendDataReport(&data, 0, 0), 1);

    const std::vector<std::string> payloads = server_.Payloads();
    ASSERT_EQ(payloads.size(), 2u);
    const std::vector<std::string> expected{"ReportHeader.xml", "MemDump.dmp", "Report.xml",
                                            "session.log"};
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE("send " + std::to_string(i + 1));
        const std::string path = tree_.Path("received-" + std::to_string(i) + ".zip");
        WriteWholeFile(path, payloads[i]);
        EXPECT_EQ(Names(ReadZipDirectory(path)), expected);
    }
    // The list holds four files after both sends, matching the four entries in each archive.
    EXPECT_EQ(data.GetFileList().size(), 4u);
}

// Line breaks in the product texts add no header field to either request of either client.
TEST_F(ProgErrorSendTest, ProductTextsAddNoHeaderFieldsInEitherClient) {
    // Runs once with InetSession=0 and once with 1, each time against a new server, so only that
    // pass's two requests are counted.
    for (const char* session : {"0", "1"}) {
        SCOPED_TRACE(std::string("InetSession=") + session);
        CollectionServer server;
        WriteSettings("Send2Url=" + server.Url() +
                      "\nNonInteractiveSend=1\nInetSession=" + session + "\n");
        // Two of the texts carry CR LF and one a lone LF, each followed by a header line; the
        // sub-product and the folders are null.
        ASSERT_EQ(UDSendProgErrorWithProductInfo(1, 2, "c.src", "Evil\r\nX-Injected: name", nullptr,
                                                 "9\r\nX-Version: 1", "R\nX-Release: 1", nullptr,
                                                 nullptr),
                  1);
        const std::vector<httplib::Headers> requests = server.Headers();
        ASSERT_EQ(requests.size(), 2u) << "the report and its payload";
        for (const httplib::Headers& headers : requests) {
            for (const char* injected : {"X-Injected", "X-Version", "X-Release"}) {
                EXPECT_EQ(headers.count(injected), 0u) << injected;
            }
            const auto agent = headers.find("User-Agent");
            ASSERT_NE(agent, headers.end());
            // The product texts still reach User-Agent, joined by slashes, with each CR and each
            // LF turned into one space. So CR LF gives the two spaces after Evil and after 9, and
            // the lone LF gives one space after R.
            EXPECT_EQ(agent->second, "Evil  X-Injected: name/9  X-Version: 1/R X-Release: 1");
        }
    }
}

}  // namespace
}  // namespace nvse::testing
