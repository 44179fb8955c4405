// The collector's triage of stored payloads, off the request path: a payload is stored and
// answered whatever its dump holds, and its report then shows the analysis, or the reason why
// there is none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "collector_fixture.h"
#include "crash_signature.h"

namespace nvse::test {
namespace {

std::string WaitForCrash(const CollectorProcess& collector, std::int64_t id) {
    for (int attempt = 0; attempt < 600; ++attempt) {
        const auto result = Get(collector.Origin() + "/reports/" + std::to_string(id) + "/crash");
        if (result.status == 200) {
            return result.body;
        }
        usleep(100 * 1000);
    }
    return {};
}

std::string Little32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

struct DamagedDump {
    const char* name;
    std::string dump;  // empty: the payload holds no MemDump.dmp
    const char* reason;
};

void PrintTo(const DamagedDump& c, std::ostream* out) {
    *out << c.name;
}

class CollectorTriageTest : public CollectorTest,
                            public ::testing::WithParamInterface<DamagedDump> {};

TEST_P(CollectorTriageTest, ThePayloadIsStoredAndTheReportShowsWhyThereIsNoStack) {
    const auto& c = GetParam();
    Start();
    const auto id = PostReport();
    std::vector<std::pair<std::string, std::string>> entries{{"Report.xml", "<Report/>"}};
    if (!c.dump.empty()) {
        entries.emplace_back("MemDump.dmp", c.dump);
    }
    const auto posted = Post(PayloadUrl(id), kFatalErrorType, ZipArchive(folder_.Path(), entries));
    ASSERT_EQ(posted.status, 200) << posted.body;
    const std::string crash = WaitForCrash(collector(), id);
    EXPECT_NE(crash.find(std::string("reason\t") + c.reason), std::string::npos) << crash;
    EXPECT_NE(crash.find("walked\t0"), std::string::npos) << crash;
}

const std::string kHeader = "MDMP" + Little32(0xA793);

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectorTriageTest,
    ::testing::Values(
        DamagedDump{"NoDump", "", "the payload holds no MemDump.dmp"},
        DamagedDump{"NotADump", "just some text, long enough to be read", "not a minidump"},
        DamagedDump{"DirectoryOutside",
                    kHeader + Little32(5) + Little32(0x7FFFFFF0) + std::string(16, '\0'),
                    "the stream directory lies outside the file"},
        DamagedDump{"StreamOutside",
                    kHeader + Little32(1) + Little32(32) + std::string(16, '\0') + Little32(3) +
                        Little32(48) + Little32(0x7FFFFFF0),
                    "a stream lies outside the file"},
        DamagedDump{"HugeThreadCount",
                    kHeader + Little32(1) + Little32(32) + std::string(16, '\0') + Little32(3) +
                        Little32(4) + Little32(44) + Little32(0xFFFFFFFF),
                    "the thread list is damaged"},
        DamagedDump{"NoThreads", kHeader + Little32(0) + Little32(32) + std::string(16, '\0'),
                    "the dump holds no threads"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SignatureCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> frames;  // module, function
    const char* signature;
};

void PrintTo(const SignatureCase& c, std::ostream* out) {
    *out << c.name;
}

class CrashSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(CrashSignatureTest, NamesTheFirstHostFramesWithoutParameters) {
    const auto& c = GetParam();
    triage::CrashAnalysis analysis;
    analysis.walked = true;
    analysis.exception = "SIGSEGV";
    analysis.threads.push_back({1, false, {{0, "host", 0, "Other()", "", 0, "context"}}});
    triage::ThreadStack crashed{2, true, {}};
    for (const auto& [module, function] : c.frames) {
        crashed.frames.push_back({0, module, 0, function, "", 0, "cfi"});
    }
    analysis.threads.push_back(crashed);
    EXPECT_EQ(triage::CrashSignature(analysis), c.signature);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrashSignatureTest,
    ::testing::Values(SignatureCase{"HostOnly",
                                    {{"app", "(anonymous namespace)::Parse(char const*, int)"},
                                     {"app", "Loader::Run() const"},
                                     {"app", "main"},
                                     {"app", "_start"}},
                                    "SIGSEGV | (anonymous namespace)::Parse | Loader::Run | main"},
                      SignatureCase{
                          "RuntimeFramesSkipped",
                          {{"libc.so.6", "raise"},
                           {"libc.so.6", "abort"},
                           {"libNVSendError20.so.2", "nvse::Something()"},
                           {"app", "std::vector<int, std::allocator<int> >::at(unsigned long)"},
                           {"app", "main"}},
                          "SIGSEGV | std::vector<int, std::allocator<int> >::at | main"},
                      SignatureCase{"UnnamedHostFrame",
                                    {{"app", ""}, {"libplugin.so", "Plugin::Go()"}},
                                    "SIGSEGV | app!? | Plugin::Go"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nvse::test
