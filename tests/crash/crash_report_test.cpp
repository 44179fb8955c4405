// Real crashes of a host program end in one report at the collector on 127.0.0.1, made by the
// reporter program from outside the crashed process; the crashed process ends with its signal,
// without a core, and leaves no temporary file.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "collector_process.h"
#include "crash_child_process.h"
#include "test_folder.h"

namespace nvse::test {
namespace {

// One parameter row. kind is the host's crash argument and signal is the expected terminating
// signal. code and name are the ExceptionID and ExceptionDescription expected in the payload's
// Report.xml.
struct ReportCase {
    const char* kind;
    int signal;
    const char* code;
    const char* name;
};

// Lets gtest print a parameter as its kind alone instead of the struct's raw bytes.
void PrintTo(const ReportCase& crash, std::ostream* out) {
    *out << crash.kind;
}

// One entry of a zip archive, whole; empty when it is not there.
std::string ZipEntryText(const std::filesystem::path& archive, const char* name) {
    // Reads the entry in 16 KiB chunks. A missing archive, a missing entry or one that cannot be
    // opened all yield an empty string.
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr) {
        return {};
    }
    std::string text;
    if (unzLocateFile(zip, name, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[16384];
        int count = 0;
        while ((count = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return text;
}

// The text of <name>...</name> in xml (the first one), or "" when absent or empty.
std::string ElementText(const std::string& xml, const std::string& name) {
    // Only the exact opening tag is searched, so an element with attributes or written self-closed
    // counts as absent. For xml "<a>x</a>" and name "a": start 0, open size 3, end 4, giving
    // substr(3, 1) = "x".
    const std::string open = "<" + name + ">";
    const auto start = xml.find(open);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = xml.find("</" + name + ">", start);
    return end == std::string::npos ? std::string()
                                    : xml.substr(start + open.size(), end - start - open.size());
}

class CrashReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test has its own folder, so the home, state, temp and runtime paths handed to the
        // child are the test's own. The runtime folder is then made owner-only, as the XDG base
        // directory rules require; TempFiles looks for leftovers under it.
        for (const char* name : {"runtime", "state", "home", "tmp", "host", "run"}) {
            std::filesystem::create_directory(folder_.path() / name);
        }
        ::chmod((folder_.path() / "runtime").c_str(), 0700);
        // The crashing child is copied to host/nvhost, beside the SendError.ini that WriteSettings
        // writes. The payload's ModuleName is compared with this exact path.
        std::filesystem::copy_file(NVSE_CRASH_CHILD_PATH, HostProgram());
        // The collector must exist before WriteSettings, which needs its url().
        collector_ = std::make_unique<CollectorProcess>(folder_.path() / "data");
        // By default the report is sent without asking. A test may replace these settings with
        // WriteSettings before Crash.
        WriteSettings("NonInteractiveSend=1\n");
    }

    std::filesystem::path HostProgram() const { return folder_.path() / "host" / "nvhost"; }

    void WriteSettings(const std::string& lines) {
        // std::ios::trunc makes each call replace the whole file. The [CONFIG] section, Send2Url
        // and DtdUrl are always written ahead of the given lines.
        std::ofstream(folder_.path() / "host" / "SendError.ini", std::ios::trunc)
            << "[CONFIG]\nSend2Url=" << collector_->url() << "\nDtdUrl=x\n"
            << lines;
    }

    ChildEnd Crash(const std::string& kind, const std::vector<std::string>& options = {}) {
        ChildRun run;
        run.program = HostProgram();
        // CrashProbe is later looked for in the stored report.
        run.arguments = {kind, "--product", "CrashProbe"};
        run.arguments.insert(run.arguments.end(), options.begin(), options.end());
        run.folder = folder_.path() / "run";
        run.environment["NVSE_REPORTER_PROGRAM"] = NVSE_REPORTER_PATH;
        run.environment["XDG_RUNTIME_DIR"] = (folder_.path() / "runtime").string();
        run.environment["XDG_STATE_HOME"] = (folder_.path() / "state").string();
        run.environment["HOME"] = (folder_.path() / "home").string();
        run.environment["TMPDIR"] = (folder_.path() / "tmp").string();
        // Display and proxy variables are given no value, so the child does not take the test
        // runner's display or proxy settings.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "https_proxy",
                                 "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            run.environment[name] = std::nullopt;
        }
        return RunCrashingChild(run);
    }

    // The stored report (the collector's dump of it), or nothing.
    std::optional<std::string> StoredReport(int id) {
        // The running collector is stopped first. A separate collector run with --dump then reads
        // the data folder, and a nonzero exit means there is no report with that id.
        collector_->Stop();
        const CollectorRun run = RunCollector(
            {"--data", (folder_.path() / "data").string(), "--dump", std::to_string(id)});
        if (run.exitStatus != 0) {
            return std::nullopt;
        }
        return run.output;
    }

    // Report.xml of the first report's payload archive.
    std::string PayloadDocument() const {
        // The first report's payload is stored under data/payloads as 1.zip.
        return ZipEntryText(folder_.path() / "data" / "payloads" / "1.zip", "Report.xml");
    }

    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        // Lists the names of everything left, files and folders, at any depth. The list is empty
        // both when the folder is gone and when it is empty.
        const auto temp = folder_.path() / "runtime" / "NVSendError20";
        if (std::filesystem::exists(temp)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(temp)) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    TestFolder folder_;
    std::unique_ptr<CollectorProcess> collector_;
};

class CrashKindReportTest : public CrashReportTest,
                            public ::testing::WithParamInterface<ReportCase> {};

TEST_P(CrashKindReportTest, OneReportAndTheCrashStatus) {
    const ReportCase& crash = GetParam();
    const ChildEnd end = Crash(crash.kind);
    // ended is false when the child outlived the runner's time bound; the checks after it would
    // mean nothing then.
    ASSERT_TRUE(end.ended) << "still running at the bound";
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.status;
    EXPECT_EQ(WTERMSIG(end.status), crash.signal);
    // Both the wait status and the core files found by the runner must show no core.
    EXPECT_FALSE(WCOREDUMP(end.status));
    EXPECT_TRUE(end.coreFiles.empty());
    const auto report = StoredReport(1);
    ASSERT_TRUE(report.has_value()) << "no report at the collector";
    EXPECT_NE(report->find("CrashProbe"), std::string::npos) << *report;
    EXPECT_NE(report->find("crash-test"), std::string::npos) << "the global custom field";
    // After report 1, id 2 must not exist: the crash is reported once.
    EXPECT_FALSE(StoredReport(2).has_value()) << "a second report";
    EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
    const std::string payload = PayloadDocument();
    EXPECT_EQ(ElementText(payload, "ExceptionID"), crash.code) << payload;
    EXPECT_EQ(ElementText(payload, "ExceptionDescription"), crash.name);
    // The module is the copied host path, not the child's build location.
    EXPECT_EQ(ElementText(payload, "ModuleName"), HostProgram().string());
}

// Several kinds share a signal but not a code. The stack-overflow kinds end with SIGSEGV like
// null-read, yet they expect their own code and name, so the signal alone does not decide the
// report.
const ReportCase kReports[] = {
    {"null-read", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION"},
    {"write-read-only", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION"},
    {"execute-data", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION"},
    {"abort", SIGABRT, "0x40000015", "EXCEPTION_UNKNOWN"},
    {"uncaught-exception", SIGABRT, "0x40000015", "EXCEPTION_UNKNOWN"},
    {"integer-divide", SIGFPE, "0xc0000094", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {"illegal-instruction", SIGILL, "0xc000001d", "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {"trap", SIGILL, "0xc000001d", "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {"stack-overflow", SIGSEGV, "0xc00000fd", "EXCEPTION_STACK_OVERFLOW"},
    {"stack-overflow-thread", SIGSEGV, "0xc00000fd", "EXCEPTION_STACK_OVERFLOW"},
    {"malloc-corruption", SIGABRT, "0x40000015", "EXCEPTION_UNKNOWN"},
    {"malloc-lock", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION"},
    {"two-threads", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, CrashKindReportTest, ::testing::ValuesIn(kReports),
                         [](const auto& info) {
                             // Test names may not contain '-', so null-read becomes null_read.
                             std::string name = info.param.kind;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

// The callback refuses: the host still dies by SIGSEGV, but the collector gets no report and no
// temporary files stay.
TEST_F(CrashReportTest, ACallbackSayingNoMeansNoReport) {
    const ChildEnd end = Crash("null-read", {"--callback", "zero"});
    ASSERT_TRUE(end.ended);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_FALSE(StoredReport(1).has_value());
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(CrashReportTest, AFileTheCallbackAddsTravelsInThePayload) {
    const auto log = folder_.path() / "host.log";
    WriteWholeFile(log, "what the host was doing");
    // The callback adds the file named by --record. Its content must arrive as an entry named
    // host.log in the stored payload.
    const ChildEnd end = Crash("null-read", {"--callback", "addfile", "--record", log.string()});
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    ASSERT_TRUE(StoredReport(1).has_value());
    EXPECT_EQ(ZipEntryText(folder_.path() / "data" / "payloads" / "1.zip", "host.log"),
              "what the host was doing");
    EXPECT_TRUE(std::filesystem::exists(log)) << "the host's own file stays";
}

TEST_F(CrashReportTest, ABreakpointIsReportedOnceWithTheDefaultAction) {
    const ChildEnd end = Crash("breakpoint");
    ASSERT_TRUE(end.ended);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGTRAP);
    // Unlike the table's crashes, SIGTRAP here must still dump core.
    EXPECT_TRUE(WCOREDUMP(end.status)) << "a breakpoint keeps its core";
    EXPECT_TRUE(StoredReport(1).has_value());
    EXPECT_FALSE(StoredReport(2).has_value());
}

TEST_F(CrashReportTest, WithoutNonInteractiveSendNothingIsSent) {
    // Replaces SetUp's settings, so the file holds NonInteractiveSend=0 only.
    WriteSettings("NonInteractiveSend=0\n");
    const ChildEnd end = Crash("null-read");
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_FALSE(StoredReport(1).has_value());
    EXPECT_TRUE(TempFiles().empty());
}

}  // namespace
}  // namespace nvse::test
