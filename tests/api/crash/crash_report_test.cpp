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
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "collector_process.h"
#include "common/dialog_protocol.h"
#include "crash_child_process.h"
#include "support/temp_folder.h"

namespace nvse::test {
namespace {

// One parameter row: the signal the host must end with, and the exception code and name expected
// in Report.xml, e.g. integer-divide ends with SIGFPE and code "0xc0000094".
struct ReportCase {
    const char* kind;
    int signal;
    const char* code;
    const char* name;
};

// gtest prints the row by its kind alone in test output.
void PrintTo(const ReportCase& crash, std::ostream* out) {
    *out << crash.kind;
}

// One entry of a zip archive, whole; empty when it is not there.
std::string ZipEntryText(const std::filesystem::path& archive, const char* name) {
    // A missing or unreadable archive or entry gives the empty string, so an empty entry cannot be
    // told apart from an absent one.
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr) {
        return {};
    }
    std::string text;
    if (unzLocateFile(zip, name, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[16384];
        int count = 0;
        // unzReadCurrentFile returns the bytes read, 0 at the end and a negative number on error;
        // both stop the loop, so an error leaves the text cut short.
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
    // Only a bare opening tag matches: an element written with attributes, such as <name x="1">,
    // is not found.
    const std::string open = "<" + name + ">";
    const auto start = xml.find(open);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = xml.find("</" + name + ">", start);
    // Example: for "<A>7</A>" and name "A", open is "<A>" (3 chars), start 0, end 4, so substr(3,
    // 1) gives "7"; a missing closing tag gives "".
    return end == std::string::npos ? std::string()
                                    : xml.substr(start + open.size(), end - start - open.size());
}

// Like the dump test's fixture, with home and tmp folders as well; run_ carries environment
// entries that tests set before crashing.
class CrashReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"runtime", "state", "home", "tmp", "host", "run"}) {
            std::filesystem::create_directory(std::filesystem::path(folder_.Path()) / name);
        }
        ::chmod((std::filesystem::path(folder_.Path()) / "runtime").c_str(), 0700);
        std::filesystem::copy_file(NVSE_CRASH_CHILD_PATH, HostProgram());
        collector_ =
            std::make_unique<CollectorProcess>(std::filesystem::path(folder_.Path()) / "data");
        // The default settings send without dialogs; tests that need other lines rewrite the file
        // with WriteSettings.
        WriteSettings("NonInteractiveSend=1\n");
    }

    std::filesystem::path HostProgram() const {
        return std::filesystem::path(folder_.Path()) / "host" / "nvhost";
    }

    // std::ios::trunc rewrites the whole file, so the [CONFIG] header, the collector's url and
    // DtdUrl are always present and only the given lines vary; it must follow any change of
    // collector_, whose url it reads.
    void WriteSettings(const std::string& lines) {
        std::ofstream(std::filesystem::path(folder_.Path()) / "host" / "SendError.ini",
                      std::ios::trunc)
            << "[CONFIG]\nSend2Url=" << collector_->url() << "\nDtdUrl=x\n"
            << lines;
    }

    ChildEnd Crash(const std::string& kind, const std::vector<std::string>& options = {}) {
        // Starting from a copy of run_ keeps every entry set by SetChildEnvironment in this run
        // and in each later one.
        ChildRun run = run_;
        run.program = HostProgram();
        // "--product CrashProbe" is what OneReportAndTheCrashStatus looks for in the stored
        // report.
        run.arguments = {kind, "--product", "CrashProbe"};
        run.arguments.insert(run.arguments.end(), options.begin(), options.end());
        run.folder = std::filesystem::path(folder_.Path()) / "run";
        // The test's own settings (run_) win over these.
        const std::pair<const char*, std::optional<std::string>> isolated[] = {
            {"NVSE_REPORTER_PROGRAM", NVSE_REPORTER_PATH},
            {"XDG_RUNTIME_DIR", (std::filesystem::path(folder_.Path()) / "runtime").string()},
            {"XDG_STATE_HOME", (std::filesystem::path(folder_.Path()) / "state").string()},
            {"HOME", (std::filesystem::path(folder_.Path()) / "home").string()},
            {"TMPDIR", (std::filesystem::path(folder_.Path()) / "tmp").string()},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"http_proxy", std::nullopt},
            {"https_proxy", std::nullopt},
            {"HTTP_PROXY", std::nullopt},
            {"HTTPS_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},
            {"ALL_PROXY", std::nullopt},
        };
        // emplace leaves an existing key alone, which is how run_ wins: after
        // SetChildEnvironment("NVSE_REPORTER_PROGRAM", hanging) the isolated reporter path is
        // skipped. The proxy variables get nullopt as well, so none set for the test runner is
        // handed on.
        for (const auto& [name, value] : isolated) {
            run.environment.emplace(name, value);
        }
        return RunCrashingChild(run);
    }

    // Variables the next crash runs with (over the isolated ones).
    void SetChildEnvironment(const std::string& name, std::optional<std::string> value) {
        // The value persists for every later Crash in the test; std::nullopt stands for an absent
        // variable, as in the isolated list.
        run_.environment[name] = std::move(value);
    }

    // The stored report (the collector's dump of it), or nothing.
    std::optional<std::string> StoredReport(int id) {
        // The collector is stopped, then run again in --dump mode over the same data folder; a
        // nonzero exit, as for an id with no report, gives nullopt.
        collector_->Stop();
        const CollectorRun run =
            RunCollector({"--data", (std::filesystem::path(folder_.Path()) / "data").string(),
                          "--dump", std::to_string(id)});
        if (run.exitStatus != 0) {
            return std::nullopt;
        }
        return run.output;
    }

    // Report.xml of the first report's payload archive.
    std::string PayloadDocument() const {
        // Only the first report's archive is read; an absent archive gives "".
        return ZipEntryText(std::filesystem::path(folder_.Path()) / "data" / "payloads" / "1.zip",
                            "Report.xml");
    }

    // Every entry below runtime/NVSendError20, files and folders alike, is listed by file name
    // only; a missing folder counts as no files.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        const auto temp = std::filesystem::path(folder_.Path()) / "runtime" / "NVSendError20";
        if (std::filesystem::exists(temp)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(temp)) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    TempFolder folder_;
    std::unique_ptr<CollectorProcess> collector_;
    ChildRun run_;
};

// The fixture combined with a ReportCase parameter, so every row gets the same isolated folder and
// collector.
class CrashKindReportTest : public CrashReportTest,
                            public ::testing::WithParamInterface<ReportCase> {};

TEST_P(CrashKindReportTest, OneReportAndTheCrashStatus) {
    const ReportCase& crash = GetParam();
    if (const char* why = SanitizerSkipReason(crash.kind)) {
        GTEST_SKIP() << why;
    }
    const ChildEnd end = Crash(crash.kind);
    ASSERT_TRUE(end.ended) << "still running at the bound";
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.status;
    EXPECT_EQ(WTERMSIG(end.status), crash.signal);
    // Both checks are needed: the status says whether a core was dumped, and coreFiles reports any
    // core file that was left.
    EXPECT_FALSE(WCOREDUMP(end.status));
    EXPECT_TRUE(end.coreFiles.empty());
    const auto report = StoredReport(1);
    ASSERT_TRUE(report.has_value()) << "no report at the collector";
    EXPECT_NE(report->find("CrashProbe"), std::string::npos) << *report;
    EXPECT_NE(report->find("crash-test"), std::string::npos) << "the global custom field";
    // One crash must give exactly one report, so a second stored report is a failure.
    EXPECT_FALSE(StoredReport(2).has_value()) << "a second report";
    EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
    const std::string payload = PayloadDocument();
    EXPECT_EQ(ElementText(payload, "ExceptionID"), crash.code) << payload;
    EXPECT_EQ(ElementText(payload, "ExceptionDescription"), crash.name);
    // The payload's ModuleName is compared with the full path of the host copy.
    EXPECT_EQ(ElementText(payload, "ModuleName"), HostProgram().string());
}

// Several kinds share a signal but not always a code: stack-overflow ends with SIGSEGV like
// null-read, yet expects "0xc00000fd" rather than "0xc0000005"; all three SIGABRT kinds expect
// "0x40000015".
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

// gtest test names allow only letters, digits and underscores, so each hyphen becomes an
// underscore.
INSTANTIATE_TEST_SUITE_P(Kinds, CrashKindReportTest, ::testing::ValuesIn(kReports),
                         [](const auto& info) {
                             std::string name = info.param.kind;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

// The error code stands for the place of the fault: the same crash gives the same code in
// every run, although the program and its libraries are loaded at other addresses each time.
TEST_F(CrashReportTest, TheSameCrashGivesTheSameErrorCodeInEveryRun) {
    const std::filesystem::path payloads =
        std::filesystem::path(folder_.Path()) / "data" / "payloads";
    // Payload archives are numbered across the whole test, so the counter is not reset per kind:
    // null-read gives 1.zip and 2.zip, abort 3.zip and 4.zip.
    int report = 0;
    for (const char* kind : {"null-read", "abort"}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> codes;
        std::vector<std::string> addresses;
        for (int run = 0; run < 2; ++run) {
            const ChildEnd end = Crash(kind);
            ASSERT_TRUE(end.ended && WIFSIGNALED(end.status)) << end.status;
            const std::filesystem::path archive = payloads / (std::to_string(++report) + ".zip");
            // The error code comes from ReportHeader.xml and the address from Report.xml of the
            // same archive.
            codes.push_back(ElementText(ZipEntryText(archive, "ReportHeader.xml"), "ErrorCode"));
            addresses.push_back(
                ElementText(ZipEntryText(archive, "Report.xml"), "ExceptionAddress"));
        }
        ASSERT_FALSE(codes[0].empty()) << "no error code";
        // "0" counts as no error code at all.
        EXPECT_NE(codes[0], "0");
        EXPECT_EQ(codes[0], codes[1]) << addresses[0] << " " << addresses[1];
        // Equal addresses in both runs prove less about the code, so the test notes it instead of
        // failing.
        if (addresses[0] == addresses[1]) {
            std::cout << "[ note ] the crash was at the same address in both runs (no address "
                         "randomisation here)\n";
        }
    }
}

// The last system error is the crashed thread's errno, never one of the reporter's (0 leaves the
// element out).
TEST_F(CrashReportTest, TheLastSystemErrorIsTheCrashedThreads) {
    const std::filesystem::path payloads =
        std::filesystem::path(folder_.Path()) / "data" / "payloads";
    int report = 0;
    // Each pair is the errno the host sets before crashing and the text expected; for 0,
    // ElementText gives "" because the element is absent.
    const std::pair<const char*, const char*> cases[] = {{"13", "13"}, {"0", ""}};
    for (const auto& [crashedErrno, shown] : cases) {
        SCOPED_TRACE(crashedErrno);
        const ChildEnd end = Crash("null-read", {"--errno", crashedErrno});
        ASSERT_TRUE(end.ended && WIFSIGNALED(end.status)) << end.status;
        const std::filesystem::path archive = payloads / (std::to_string(++report) + ".zip");
        EXPECT_EQ(ElementText(ZipEntryText(archive, "Report.xml"), "LastSystemError"), shown);
    }
}

TEST_F(CrashReportTest, ACallbackSayingNoMeansNoReport) {
    // A callback returning 0 vetoes the report, but the process must still end with its own signal
    // and leave no temporary file.
    const ChildEnd end = Crash("null-read", {"--callback", "zero"});
    ASSERT_TRUE(end.ended);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_FALSE(StoredReport(1).has_value());
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(CrashReportTest, ACallbackThatNeverReturnsStillEndsTheProcessWithItsSignal) {
    // With the bound at 1000 ms the process must end with SIGSEGV and no core even though its
    // callback never returns.
    SetChildEnvironment("NVSE_CRASH_REPORT_TIMEOUT_MS", "1000");
    const ChildEnd end = Crash("null-read", {"--callback", "hang"});
    ASSERT_TRUE(end.ended) << "the crashed process hangs in its callback";
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(end.status));
    EXPECT_FALSE(StoredReport(1).has_value());
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(CrashReportTest, AFileTheCallbackAddsTravelsInThePayload) {
    const auto log = std::filesystem::path(folder_.Path()) / "host.log";
    WriteWholeFile(log, "what the host was doing");
    // --record names the file the callback adds; its entry in the archive has the file's name,
    // host.log, and its whole content.
    const ChildEnd end = Crash("null-read", {"--callback", "addfile", "--record", log.string()});
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    ASSERT_TRUE(StoredReport(1).has_value());
    EXPECT_EQ(ZipEntryText(std::filesystem::path(folder_.Path()) / "data" / "payloads" / "1.zip",
                           "host.log"),
              "what the host was doing");
    EXPECT_TRUE(std::filesystem::exists(log)) << "the host's own file stays";
}

TEST_F(CrashReportTest, TheSendCallbacksRunInTheCrashedProcess) {
    const auto told = std::filesystem::path(folder_.Path()) / "told.txt";
    const ChildEnd end = Crash("null-read", {"--send-callback", told.string()});
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    ASSERT_TRUE(StoredReport(1).has_value());
    const std::string text = ReadWholeFile(told);
    // rfind with position 0 is a prefix test: the text must start with "going-ahead 1 pid ".
    EXPECT_EQ(text.rfind("going-ahead 1 pid ", 0), 0u) << text;
    // The only newline must be the last character, so exactly one line was written.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "told once: " << text;
}

TEST_F(CrashReportTest, AReporterThatHangsIsKilledAtTheBound) {
    const auto hanging = std::filesystem::path(folder_.Path()) / "hanging-reporter";
    // The script sleeps for 600 s, far beyond the 300 ms bound; owner_all makes it executable.
    WriteWholeFile(hanging, "#!/bin/sh\nexec sleep 600\n");
    std::filesystem::permissions(hanging, std::filesystem::perms::owner_all);
    SetChildEnvironment("NVSE_REPORTER_PROGRAM", hanging.string());
    SetChildEnvironment("NVSE_CRASH_REPORT_TIMEOUT_MS", "300");
    const ChildEnd end = Crash("null-read");
    ASSERT_TRUE(end.ended) << "still waiting for the reporter";
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(end.status));
    EXPECT_FALSE(StoredReport(1).has_value());
}

TEST_F(CrashReportTest, AReporterKilledMidSendLeavesNoFiles) {
    // The server never answers: the reporter has written the report files and waits for it.
    collector_ = std::make_unique<CollectorProcess>(std::filesystem::path(folder_.Path()) / "data",
                                                    std::vector<std::string>{"--hang"});
    WriteSettings("NonInteractiveSend=1\n");
    SetChildEnvironment("NVSE_CRASH_REPORT_TIMEOUT_MS", "1500");
    // The network timeout is far beyond the 1500 ms crash-report bound, so the reporter is still
    // waiting when that bound ends it.
    SetChildEnvironment("NVSE_NETWORK_TIMEOUT_MS", "600000");
    const ChildEnd end = Crash("null-read");
    ASSERT_TRUE(end.ended) << "still waiting for the reporter";
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(end.status));
    EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
}

#ifdef NVSE_DIALOGS_PROGRAM_PATH
TEST_F(CrashReportTest, WithADisplayTheUserSendsFromTheDialogs) {
    namespace protocol = common::dialog_protocol;
    const auto dump = std::filesystem::path(folder_.Path()) / "response.dump";
    // The autopilot steps, in order: wait for the report dialog, click its first button, wait for
    // the response dialog, dump it to a file, then click OK.
    const std::string steps = protocol::EncodeLine({"wait", "reportMessageDialog"}) +
                              protocol::EncodeLine({"click", "firstButton"}) +
                              protocol::EncodeLine({"wait", "responseDialog"}) +
                              protocol::EncodeLine({"dump", dump.string()}) +
                              protocol::EncodeLine({"click", "okButton"});
    // These entries override the isolated nullopt for QT_QPA_PLATFORM, giving the dialogs an
    // offscreen display.
    SetChildEnvironment("QT_QPA_PLATFORM", "offscreen");
    SetChildEnvironment("NVSE_DIALOGS_PROGRAM", NVSE_DIALOGS_PROGRAM_PATH);
    SetChildEnvironment("NVSE_DIALOGS_AUTOPILOT", steps);
    SetChildEnvironment("NVSE_DIALOGS_AUTOPILOT_TIMEOUT_MS", "60000");
    WriteSettings("NonInteractiveSend=0\n");
    const ChildEnd end = Crash("null-read");
    ASSERT_TRUE(end.ended);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    // The dump of the response dialog must hold the thank-you text.
    EXPECT_NE(ReadWholeFile(dump).find("Thank you for submitting your report!"), std::string::npos)
        << "the response dialog was shown";
    const auto report = StoredReport(1);
    ASSERT_TRUE(report.has_value()) << "the user's Send posted the report";
    EXPECT_FALSE(StoredReport(2).has_value());
    EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
}
#endif

// A breakpoint, unlike the other kinds, keeps its core dump, and it still gives exactly one
// report.
TEST_F(CrashReportTest, ABreakpointIsReportedOnceWithTheDefaultAction) {
    const ChildEnd end = Crash("breakpoint");
    ASSERT_TRUE(end.ended);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGTRAP);
    EXPECT_TRUE(WCOREDUMP(end.status)) << "a breakpoint keeps its core";
    EXPECT_TRUE(StoredReport(1).has_value());
    EXPECT_FALSE(StoredReport(2).has_value());
}

TEST_F(CrashReportTest, WithoutNonInteractiveSendNothingIsSent) {
    // With NonInteractiveSend=0 and no display, no report reaches the collector and no temporary
    // file is left.
    WriteSettings("NonInteractiveSend=0\n");
    const ChildEnd end = Crash("null-read");
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_FALSE(StoredReport(1).has_value());
    EXPECT_TRUE(TempFiles().empty());
}

}  // namespace
}  // namespace nvse::test
