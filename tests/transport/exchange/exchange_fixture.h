// What the exchange tests share: the client kind under test, a collector of their own, report
// and payload bytes as the library posts them, and one exchange driven the way the send flow
// drives it (network failures of the client logged as the flow logs them).
#ifndef NVSE_TESTS_EXCHANGE_EXCHANGE_FIXTURE_H_
#define NVSE_TESTS_EXCHANGE_EXCHANGE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collector_process.h"
#include "platform/text/text_codec.h"
#include "support/exchange_environment.h"
#include "support/temp_folder.h"
#include "test_payloads.h"
#include "transport/internet_client.h"
#include "transport/response_parser.h"
#include "transport/transfer_progress_probe.h"
#include "transport/upload_data_handler.h"

namespace nvse::test {

enum class ClientKind { kWebLink = 0, kWinInet = 1 };

inline std::string KindName(const ::testing::TestParamInfo<ClientKind>& info) {
    return info.param == ClientKind::kWinInet ? "WinInet" : "WebLink";
}

inline constexpr char kReportType[] = "application/x-orvane-fatal error-report";

// The three header lines the flow sends with a post of length bytes.
inline std::string HeaderBlock(std::uint64_t length) {
    return "User-Agent: Norvik/7.0/1\r\nContent-type: " + std::string(kReportType) +
           "\r\nContent-length:" + std::to_string(length) + "\r\n";
}

// Bytes that do not compress, so that an archive of them keeps its size.
inline std::string RandomBytes(std::size_t size, unsigned seed = 7) {
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(engine() & 0xFF);
    }
    return bytes;
}

struct PostOutcome {
    int sent = 0;
    bool threw = false;
    std::string answer;
};

class ExchangeTest : public ExchangeEnvironment, public ::testing::WithParamInterface<ClientKind> {
  protected:
    void TearDown() override {
        SetTransferProgressProbe({});
        SetAnswerWaitProbe({});
        client_.reset();
        handler_.reset();
        collector_.reset();
        ExchangeEnvironment::TearDown();
    }

    bool IsWinInet() const { return GetParam() == ClientKind::kWinInet; }

    void StartCollector(const std::vector<std::string>& arguments = {}) {
        collector_ = std::make_unique<CollectorProcess>(
            std::filesystem::path(scratch_.Path()) / "data", arguments);
    }
    CollectorProcess& collector() { return *collector_; }
    std::filesystem::path PayloadPath(std::int32_t reportId) const {
        return std::filesystem::path(scratch_.Path()) / "data" / "payloads" /
               (std::to_string(reportId) + ".zip");
    }

    // Settings that pick this test's client and post to url; a new controller and client.
    void MakeClient(const std::string& url, const std::string& moreSettings = "") {
        WriteSettings(url,
                      "InetSession=" + std::to_string(IsWinInet() ? 1 : 0) + "\n" + moreSettings);
        client_.reset();
        handler_ = std::make_unique<UploadDataHandler>();
        client_ = InternetClientFactory::CreateClient(handler_.get());
        ASSERT_NE(client_, nullptr);
    }

    // Open, PrepareSession and CheckConnection, as the flow does before its first post.
    void Connect(const std::string& url) {
        client_->Open(url.c_str());
        ASSERT_NE(client_->PrepareSession(), 0);
        try {
            client_->CheckConnection(url.c_str(), 11.0, 6, 1);
        } catch (const InternetException& error) {
            FAIL() << "the connection check threw: " << error.what();
        }
    }

    // One post and, when it went through, the answer.
    PostOutcome Post(const std::string& body) {
        return Run(
            [&] { return client_->Send(HeaderBlock(body.size()), body.data(), body.size()); });
    }
    PostOutcome PostFile(const std::filesystem::path& path) {
        const auto size = std::filesystem::file_size(path);
        return Run([&] { return client_->SendFile(HeaderBlock(size), path.string(), size); });
    }

    PostOutcome ConnectAndPostReport(const std::string& url) {
        Connect(url);
        return Post(ReportXml());
    }

    static ResponseRecord Parse(const std::string& answer) {
        ResponseRecord record;
        ResponseParser parser(platform::Utf8ToUtf16(answer), &record);
        EXPECT_EQ(parser.Parse(nullptr), 0) << answer;
        return record;
    }

    // Every text the exchange log holds for failures of the network.
    std::string NetworkErrors() const {
        std::string all;
        for (const std::string& text : Records("Network connection Error:")) {
            all += text + "\n";
        }
        return all;
    }

    // A payload archive of size random bytes in one entry.
    std::filesystem::path MakeArchive(std::size_t size) {
        const auto path = std::filesystem::path(scratch_.Path()) / "payload.zip";
        WriteWholeFile(path, ZipArchive(std::filesystem::path(scratch_.Path()),
                                        {{"MemDump.dmp", RandomBytes(size)}}));
        return path;
    }

    test::TempFolder scratch_;
    std::unique_ptr<CollectorProcess> collector_;
    std::unique_ptr<UploadDataHandler> handler_;
    std::unique_ptr<InternetClient> client_;

  private:
    template <typename SendStep>
    PostOutcome Run(SendStep send) {
        PostOutcome outcome;
        try {
            outcome.sent = send();
            if (outcome.sent != 0) {
                client_->GetResponse(outcome.answer);
            }
        } catch (const InternetException& error) {
            outcome.threw = true;
            handler_->LogExchange(error.what(), LOG_NETWORK_CONNECTION_ERROR);
        }
        return outcome;
    }
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_EXCHANGE_EXCHANGE_FIXTURE_H_
