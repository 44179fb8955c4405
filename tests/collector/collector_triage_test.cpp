// The collector's triage of stored payloads, off the request path: a payload is stored and
// answered whatever its dump holds, and its report then shows the analysis, or the reason why
// there is none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "collector_fixture.h"
#include "crash_signature.h"
#include "headless_browser.h"

namespace nvse::test {
namespace {

// The analysis of a report, once there is one (origin may carry the pages' password).
std::string WaitForCrash(const std::string& origin, std::int64_t id) {
    // Polls up to 600 times at 100 ms, about 60 s, because the analysis runs off the request path
    // and the crash page answers 200 only once the analysis exists. An empty result means it never
    // came, which makes the callers' find checks fail.
    for (int attempt = 0; attempt < 600; ++attempt) {
        const auto result = Get(origin + "/reports/" + std::to_string(id) + "/crash");
        if (result.status == 200) {
            return result.body;
        }
        usleep(100 * 1000);
    }
    return {};
}

// Little-endian bytes of value, low byte first: 0x0102 gives the bytes 02 01 00 00. The damaged
// dumps below are built from such words.
std::string Little32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// A payload whose dump is damaged in one way, and the reason text the analysis must report for it.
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

// The zip always holds Report.xml, and holds MemDump.dmp only when dump is non-empty. The post
// must be answered 200 whatever the dump holds. The later analysis must give the expected reason
// and walked 0.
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
    const std::string crash = WaitForCrash(collector().Origin(), id);
    EXPECT_NE(crash.find(std::string("reason\t") + c.reason), std::string::npos) << crash;
    EXPECT_NE(crash.find("walked\t0"), std::string::npos) << crash;
}

// Every hand-made dump except NotADump starts with kHeader; the cases append little-endian words
// after it.
const std::string kHeader = "MDMP" + Little32(0xA793);

// NotADump is plain text. The other cases differ only in the words after kHeader, and the expected
// reason names the part of the dump each one breaks.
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

constexpr char kFaultVariable[] = "NVSE_COLLECTOR_ANALYSIS_FAULT";

// The analysis process of one payload fails as told (the variable is read by that process only).
struct AnalysisFault {
    const char* name;
    const char* fault;
    std::vector<std::string> arguments;
    const char* reason;
};

void PrintTo(const AnalysisFault& c, std::ostream* out) {
    *out << c.name;
}

class CollectorAnalysisFaultTest : public CollectorTest,
                                   public ::testing::WithParamInterface<AnalysisFault> {
  protected:
    // Starts the collector with the fault in its environment and the pages on.
    void StartWithFault(const std::string& fault, std::vector<std::string> arguments = {}) {
        // The password file turns the collector's pages on; Authorized() builds an origin with the
        // matching credentials for the crash and ui pages.
        const auto password = std::filesystem::path(folder_.Path()) / "ui-password";
        std::ofstream(password) << "triage-pass\n";
        arguments.insert(arguments.end(), {"--ui-password-file", password.string()});
        // The variable is set only for the span of Start: the collector inherits it, and the test
        // process does not keep it afterwards.
        setenv(kFaultVariable, fault.c_str(), 1);
        Start(arguments);
        unsetenv(kFaultVariable);
    }
    std::string Authorized() const {
        return WithCredentials(collector_->Origin(), "triage", "triage-pass");
    }
    // A report and a payload without a dump; the report ID (0 when either was refused).
    std::int64_t PostPayload() {
        const auto id = PostReport();
        const auto answer = Post(PayloadUrl(id), kFatalErrorType,
                                 ZipArchive(folder_.Path(), {{"Report.xml", "<Report/>"}}));
        // The tests expect IDs 1, 2 and 3 in turn, which shows that each payload was accepted in
        // order.
        return answer.status == 200 ? id : 0;
    }
};

// The fault hits only payload 1.zip. Report 1's analysis fails with the expected reason, report 2,
// posted while that runs, is analysed normally, and report 3 is still accepted afterwards.
TEST_P(CollectorAnalysisFaultTest, TheReportShowsWhyAndTheNextPayloadIsAnalysed) {
    const auto& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    if (std::string(c.fault) == "memory") {
        GTEST_SKIP() << "the address space is not bounded under the address sanitizer";
    }
#endif
    StartWithFault(std::string(c.fault) + "@1.zip", c.arguments);
    ASSERT_EQ(PostPayload(), 1);
    ASSERT_EQ(PostPayload(), 2) << "the collector takes posts while an analysis fails";
    const std::string failed = WaitForCrash(Authorized(), 1);
    const std::string reason = std::string("analysis failed: ") + c.reason;
    // The reason must be followed by a newline, so the whole reason text has to match and not just
    // a prefix of it. The UI page must show the same text in its crash-reason span.
    EXPECT_NE(failed.find("reason\t" + reason + "\n"), std::string::npos) << failed;
    EXPECT_NE(failed.find("walked\t0"), std::string::npos) << failed;
    const std::string next = WaitForCrash(Authorized(), 2);
    EXPECT_NE(next.find("reason\tthe payload holds no MemDump.dmp"), std::string::npos) << next;
    const auto page = Get(Authorized() + "/ui/reports/1");
    EXPECT_NE(page.body.find("<span id=\"crash-reason\">" + reason + "</span>"), std::string::npos)
        << page.body;
    EXPECT_EQ(PostPayload(), 3);
}

// Each row pairs a fault with the limit arguments it needs. The hang fault uses
// --analysis-time-limit 2, so its reason reads "no result within 2 s". The memory fault uses
// --analysis-memory-limit 256 and is expected to end by SIGABRT.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectorAnalysisFaultTest,
    ::testing::Values(
        AnalysisFault{"Crashes", "abort", {}, "the analysis process ended by SIGABRT"},
        AnalysisFault{"Hangs", "hang", {"--analysis-time-limit", "2"}, "no result within 2 s"},
        AnalysisFault{"OutgrowsItsMemory",
                      "memory",
                      {"--analysis-memory-limit", "256"},
                      "the analysis process ended by SIGABRT"},
        AnalysisFault{"GivesAnUnreadableResult",
                      "garbage",
                      {},
                      "line 2 of the analysis result is not readable"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop while an analysis runs kills it and leaves its report queued: the analysis is made
// after the restart.
TEST_F(CollectorAnalysisFaultTest, AnAnalysisCutShortByAStopIsMadeAfterTheRestart) {
    StartWithFault("hang@1.zip");
    ASSERT_EQ(PostPayload(), 1);
    // Stop must return 0 even while the analysis of report 1 hangs.
    EXPECT_EQ(collector().Stop(), 0);
    StartWithFault("");
    const std::string crash = WaitForCrash(Authorized(), 1);
    EXPECT_NE(crash.find("reason\tthe payload holds no MemDump.dmp"), std::string::npos) << crash;
}

// Frames of the crashed thread, innermost first, and the signature CrashSignature must make of
// them.
struct SignatureCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> frames;  // module, function
    const char* signature;
};

void PrintTo(const SignatureCase& c, std::ostream* out) {
    *out << c.name;
}

class CrashSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

// The first thread, marked false, has a frame Other() that appears in no expected signature. The
// second thread, marked true, gets the case's frames, so the signature comes from that thread.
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

// In HostOnly, four frames give three names: parameter lists and a trailing const are dropped, and
// _start is left out. RuntimeFramesSkipped drops the libc and library frames before the first app
// frame, and the template arguments of at stay. UnnamedHostFrame shows a frame with no function
// name as module!?.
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
