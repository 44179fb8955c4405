// The collector's triage of real crashes: the host crashes, the reporter posts the report and
// its dump, and the collector walks and names the crashing thread's stack on its own. Breakpad's
// minidump_stackwalk, given the same binaries' symbols, is the oracle: frame for frame, where
// both name a frame, the function names agree.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "collector_process.h"
#include "crash_child_process.h"
#include "crash_test_tools.h"
#include "support/temp_folder.h"

namespace nvse::test {
namespace {

// One parameter row; optimized picks NVSE_CRASH_CHILD_O2_PATH over NVSE_CRASH_CHILD_PATH as the
// host program.
struct TriageCase {
    const char* kind;
    bool optimized;        // the host built with -O2 (no frame pointers) instead of -O0
    const char* function;  // the host function that crashed
};

// The kind plus the optimization level, since each kind appears twice in the table.
void PrintTo(const TriageCase& c, std::ostream* out) {
    *out << c.kind << (c.optimized ? " -O2" : " -O0");
}

// A frame as one walker names it; an empty function means that walker could not name the frame,
// and such frames are skipped in the comparison.
struct Frame {
    std::string module;
    std::string function;
};

// A function's own name: no parameters, no namespace or class (Breakpad's symbol files name
// functions that way).
std::string BareName(std::string name) {
    int depth = 0;
    for (std::size_t i = name.size(); i-- > 0 && !name.empty() && name.back() == ')';) {
        depth += name[i] == ')' ? 1 : (name[i] == '(' ? -1 : 0);
        if (depth == 0) {
            name.resize(i);  // the parameter list: the last balanced parentheses
        }
    }
    if (const auto colons = name.rfind("::"); colons != std::string::npos) {
        name = name.substr(colons + 2);
    }
    return name;
}

// A line holding any tab is split on tabs, otherwise on '|'; getline yields no field after a
// trailing separator, so one is added: "a|b|" gives {"a", "b", ""}.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, line.find('\t') != std::string::npos ? '\t' : '|')) {
        fields.push_back(field);
    }
    if (!line.empty() && (line.back() == '|' || line.back() == '\t')) {
        fields.emplace_back();
    }
    return fields;
}

// The crashing thread from the collector's analysis text.
std::vector<Frame> CollectorFrames(const std::string& text) {
    std::vector<Frame> frames;
    std::stringstream in(text);
    std::string line;
    bool crashed = false;
    while (std::getline(in, line)) {
        const auto f = Fields(line);
        if (f.empty()) {
            continue;
        }
        if (f[0] == "thread") {
            crashed = f.size() > 2 && f[2] == "1";
        } else if (f[0] == "frame" && crashed && f.size() > 4) {
            if (f.size() > 8 && f[8] == "inline") {
                continue;  // Breakpad's walker shows no inlined calls
            }
            frames.push_back({f[2], f[4]});
        }
    }
    return frames;
}

// The crashing thread from minidump_stackwalk's machine-readable output.
std::vector<Frame> BreakpadFrames(const std::string& text) {
    std::vector<Frame> frames;
    std::stringstream in(text);
    std::string line;
    std::string crashedThread;
    while (std::getline(in, line)) {
        const auto f = Fields(line);
        if (f.empty()) {
            continue;
        }
        if (f[0] == "Crash" && f.size() > 3) {
            crashedThread = f[3];
        } else if (!crashedThread.empty() && f[0] == crashedThread && f.size() > 3) {
            frames.push_back({f[2], f[3]});
        }
    }
    return frames;
}

// The address of each dynamic symbol of a binary: aliases (raise and gsignal) share one, and
// either walker may pick either name.
std::map<std::string, std::string> SymbolAddresses(const std::filesystem::path& binary) {
    std::map<std::string, std::string> addresses;
    std::stringstream in(
        CommandOutput("nm -D --defined-only " + Quoted(binary.string()) + " 2>/dev/null"));
    std::string address;
    std::string type;
    std::string name;
    while (in >> address >> type >> name) {
        addresses[name.substr(0, name.find('@'))] = address;
    }
    return addresses;
}

class CrashTriageTest : public ::testing::Test {
  protected:
    // Two names of one frame agree when they are equal or aliases in the frame's module.
    bool SameFunction(const Frame& ours, const Frame& theirs) {
        const std::string a = BareName(ours.function);
        const std::string b = BareName(theirs.function);
        if (a == b) {
            return true;
        }
        for (const auto& binary : Binaries()) {
            if (binary.filename() == ours.module ||
                binary.filename().string().rfind(ours.module, 0) == 0) {
                const auto addresses = SymbolAddresses(binary);
                const auto left = addresses.find(a);
                const auto right = addresses.find(b);
                return left != addresses.end() && right != addresses.end() &&
                       left->second == right->second;
            }
        }
        return false;
    }

    std::filesystem::path Path(const char* name) const {
        return std::filesystem::path(folder_.Path()) / name;
    }

    // The binaries whose symbols both sides get: the host, the library, the C library, the
    // loader.
    std::vector<std::filesystem::path> Binaries() const {
        std::vector<std::filesystem::path> binaries{Path("host") / "nvhost",
                                                    std::filesystem::canonical(NVSE_LIBRARY_PATH)};
        for (const char* system :
             {"/lib/x86_64-linux-gnu/libc.so.6", "/lib64/ld-linux-x86-64.so.2"}) {
            if (std::filesystem::exists(system)) {
                binaries.push_back(std::filesystem::canonical(system));
            }
        }
        return binaries;
    }

    // One collector run stores the symbols of all binaries, and each binary is also written to the
    // Breakpad folder; an ASSERT here returns only from Prepare, and the calling test goes on.
    void Prepare(bool optimized) {
        PrepareHost(optimized);
        std::vector<std::string> add{"--symbols", Path("symbols").string()};
        for (const auto& binary : Binaries()) {
            add.push_back("--add-symbols");
            add.push_back(binary.string());
            ASSERT_TRUE(AddBreakpadSymbols(binary, Path("breakpad"))) << binary;
        }
        ASSERT_EQ(RunCollector(add).exitStatus, 0);
        StartCollector();
    }

    void PrepareHost(bool optimized) {
        for (const char* name : {"runtime", "state", "host", "run", "breakpad"}) {
            std::filesystem::create_directory(Path(name));
        }
        // owner_all leaves the runtime folder with owner-only permissions.
        std::filesystem::permissions(Path("runtime"), std::filesystem::perms::owner_all);
        std::filesystem::copy_file(optimized ? NVSE_CRASH_CHILD_O2_PATH : NVSE_CRASH_CHILD_PATH,
                                   Path("host") / "nvhost");
    }

    // Adds the host program (not its libraries) to the symbol folder.
    void AddHostSymbols() {
        ASSERT_EQ(RunCollector({"--symbols", Path("symbols").string(), "--add-symbols",
                                (Path("host") / "nvhost").string()})
                      .exitStatus,
                  0);
    }

    // The symbol folder goes first, then any extra options; the settings are written after the
    // collector starts, because they need its url.
    void StartCollector(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--symbols", Path("symbols").string()});
        collector_ = std::make_unique<CollectorProcess>(Path("data"), extra);
        std::ofstream(Path("host") / "SendError.ini")
            << "[CONFIG]\nSend2Url=" << collector_->url() << "\nDtdUrl=x\nNonInteractiveSend=1\n";
    }

    // The same isolation as the other crash tests; only the report's analysis is read afterwards.
    void Crash(const std::string& kind) {
        ChildRun run;
        run.program = Path("host") / "nvhost";
        run.arguments = {kind};
        run.folder = Path("run");
        run.environment["NVSE_REPORTER_PROGRAM"] = NVSE_REPORTER_PATH;
        run.environment["XDG_RUNTIME_DIR"] = Path("runtime").string();
        run.environment["XDG_STATE_HOME"] = Path("state").string();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            run.environment[name] = std::nullopt;
        }
        const ChildEnd end = RunCrashingChild(run);
        EXPECT_TRUE(end.ended && WIFSIGNALED(end.status)) << end.status;
    }

    // The collector's analysis of a report, once its worker has made it (the password is the
    // one of the test that turns the pages on; without pages it is not asked for).
    std::string WaitForAnalysis(int report = 1) {
        const std::string url =
            collector_->Origin() + "/reports/" + std::to_string(report) + "/crash";
        for (int attempt = 0; attempt < 600; ++attempt) {
            const std::string text =
                CommandOutput("curl -s -f -u triage:triage-pass " + Quoted(url) + " 2>/dev/null");
            if (!text.empty()) {
                return text;
            }
            usleep(100 * 1000);
        }
        return {};
    }

    TempFolder folder_;
    std::unique_ptr<CollectorProcess> collector_;
};

class CrashTriageKindTest : public CrashTriageTest,
                            public ::testing::WithParamInterface<TriageCase> {};

TEST_P(CrashTriageKindTest, NamesTheCrashingThreadLikeBreakpad) {
    const TriageCase& c = GetParam();
    if (const char* why = SanitizerSkipReason(c.kind)) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(access(ToolPath("minidump_stackwalk").c_str(), X_OK), 0)
        << "Breakpad's tools are missing: build the target nvse_dump_crash_tools";
    Prepare(c.optimized);
    Crash(c.kind);
    const std::string analysis = WaitForAnalysis();
    // "walked\t1" in the analysis is required before its frames are compared.
    ASSERT_NE(analysis.find("walked\t1"), std::string::npos) << analysis;

    const auto dump = Path("MemDump.dmp");
    ASSERT_TRUE(ExtractEntry(Path("data") / "payloads" / "1.zip", "MemDump.dmp", dump));
    // -m asks minidump_stackwalk for its pipe-separated machine-readable output, which
    // BreakpadFrames reads.
    const std::string walk =
        CommandOutput(Quoted(ToolPath("minidump_stackwalk")) + " -m " + Quoted(dump.string()) +
                      " " + Quoted(Path("breakpad").string()) + " 2>/dev/null");

    const auto ours = CollectorFrames(analysis);
    const auto theirs = BreakpadFrames(walk);
    ASSERT_FALSE(ours.empty()) << analysis;
    ASSERT_FALSE(theirs.empty()) << walk;
    int bothNamed = 0;
    bool crashingFunctionSeen = false;
    // Frames are paired by index up to the shorter list; the crashing function must be one of the
    // pairs both sides named.
    for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
        if (ours[i].function.empty() || theirs[i].function.empty()) {
            continue;
        }
        ++bothNamed;
        EXPECT_TRUE(SameFunction(ours[i], theirs[i]))
            << "frame " << i << ": " << ours[i].function << " / " << theirs[i].function << "\n"
            << analysis << "\n"
            << walk;
        crashingFunctionSeen = crashingFunctionSeen || BareName(ours[i].function) == c.function;
    }
    EXPECT_GE(bothNamed, 1) << analysis << "\n" << walk;
    EXPECT_TRUE(crashingFunctionSeen) << analysis;
    // The analysis must also carry a signature line.
    EXPECT_NE(analysis.find(std::string("signature\t")), std::string::npos);
}

// A debuginfod server on this machine, serving the binaries of one folder.
class DebuginfodServer {
  public:
    // The child sends its output to /dev/null and runs debuginfod scanning the served folder (-F)
    // on the chosen port, rescanning every second (-t 1); exit status 127 means the exec failed.
    DebuginfodServer(const std::filesystem::path& served, const std::filesystem::path& database) {
        port_ = FreePort();
        pid_ = fork();
        if (pid_ == 0) {
            const std::string port = std::to_string(port_);
            const std::string db = database.string();
            const std::string folder = served.string();
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("debuginfod", "debuginfod", "-F", "-p", port.c_str(), "-d", db.c_str(), "-t",
                   "1", folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The server is ended with SIGTERM and then reaped, so no child process outlives the test.
    ~DebuginfodServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would end and reap the same process a second time, so copying is not allowed.
    DebuginfodServer(const DebuginfodServer&) = delete;
    DebuginfodServer& operator=(const DebuginfodServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Waits until the server has scanned its folder and serves the build ID.
    bool Serves(const std::string& buildId) const {
        const std::string url = Url() + "/buildid/" + buildId + "/executable";
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (CommandOutput("curl -s -f -o /dev/null -w '%{http_code}' " + Quoted(url) +
                              " 2>/dev/null") == "200") {
                return true;
            }
            usleep(100 * 1000);
        }
        return false;
    }

  private:
    // Binding to port 0 makes the kernel pick a free port, read back with getsockname; the socket
    // is closed before debuginfod binds that port.
    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

// The build ID of a binary, from the path the collector stores it at.
std::string BuildIdOf(const std::filesystem::path& binary, const std::filesystem::path& scratch) {
    const auto stored =
        RunCollector({"--symbols", scratch.string(), "--add-symbols", binary.string()});
    const auto at = stored.output.find(".build-id/");
    if (at == std::string::npos) {
        return {};
    }
    const std::string rest = stored.output.substr(at + 10);
    return rest.substr(0, 2) + rest.substr(3, rest.find_first_of(".\n", 3) - 3);
}

TEST_F(CrashTriageTest, SymbolsComeFromADebuginfodServerWhenTheFolderLacksThem) {
    if (CommandOutput("command -v debuginfod").empty()) {
        GTEST_SKIP() << "debuginfod is not installed (Debian package debuginfod)";
    }
    PrepareHost(false);
    std::filesystem::create_directory(Path("served"));
    std::filesystem::copy_file(Path("host") / "nvhost", Path("served") / "nvhost");
    // The build ID is taken through a scratch folder, so the symbol folder the collector uses
    // stays empty.
    const std::string buildId = BuildIdOf(Path("host") / "nvhost", Path("scratch"));
    ASSERT_FALSE(buildId.empty());
    const DebuginfodServer server(Path("served"), Path("debuginfod.sqlite"));
    ASSERT_TRUE(server.Serves(buildId)) << server.Url();

    // The variables are set just around StartCollector and removed right after, so later commands
    // of this test run without them.
    setenv("DEBUGINFOD_URLS", server.Url().c_str(), 1);
    setenv("DEBUGINFOD_CACHE_PATH", Path("cache").c_str(), 1);
    StartCollector();
    unsetenv("DEBUGINFOD_URLS");
    unsetenv("DEBUGINFOD_CACHE_PATH");
    Crash("null-read");
    const std::string analysis = WaitForAnalysis();
    EXPECT_NE(analysis.find("CrashNullRead"), std::string::npos) << analysis;
    EXPECT_FALSE(std::filesystem::exists(Path("symbols") / ".build-id"))
        << "the symbol folder is left as it was";
}

// Three real crashes, two alike: the pages in a real browser show two groups (the alike ones
// counted together) and name the crashing function on the crashed thread's first frame.
TEST_F(CrashTriageTest, APageInABrowserShowsGroupsAndTheCrashingFunction) {
    if (CommandOutput("command -v chromium").empty()) {
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
    }
    PrepareHost(false);
    // All binaries' symbols are stored before the collector starts with a UI password, which turns
    // the pages on.
    std::vector<std::string> add{"--symbols", Path("symbols").string()};
    for (const auto& binary : Binaries()) {
        add.insert(add.end(), {"--add-symbols", binary.string()});
    }
    ASSERT_EQ(RunCollector(add).exitStatus, 0);
    std::ofstream(Path("ui-password")) << "triage-pass\n";
    StartCollector({"--ui-password-file", Path("ui-password").string()});
    int report = 0;
    // Two of the three crashes are the same kind, so two groups are expected, one counting 2.
    for (const char* kind : {"null-read", "abort", "null-read"}) {
        Crash(kind);
        ASSERT_FALSE(WaitForAnalysis(++report).empty()) << kind;
    }
    const std::string origin = collector_->Origin();
    const std::string authorized = origin.substr(0, origin.find("://") + 3) +
                                   "triage:triage-pass@" + origin.substr(origin.find("://") + 3);
    const auto render = [&](const std::string& path) {
        // --dump-dom prints the page's DOM after it is loaded; the browser profile lives in the
        // temporary folder.
        return CommandOutput(
            "timeout 120 chromium --headless --no-sandbox --disable-gpu"
            " --user-data-dir=" +
            Quoted(Path("browser").string()) + " --dump-dom " + Quoted(authorized + path) +
            " 2>/dev/null");
    };
    const std::string groups = render("/ui/");
    std::size_t rows = 0;
    // Searching from at + 1 moves past each row found, so every group row is counted once.
    for (auto at = groups.find("<tr class=\"group\">"); at != std::string::npos;
         at = groups.find("<tr class=\"group\">", at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 2u) << groups;
    // A count cell of 2 right before a group link is the group holding both null-read reports.
    EXPECT_NE(groups.find("<td class=\"num\">2</td><td><a href=\"/ui/groups/"), std::string::npos)
        << groups;
    EXPECT_NE(groups.find("CrashNullRead"), std::string::npos) << groups;
    EXPECT_NE(groups.find("CrashAbort"), std::string::npos) << groups;

    const std::string page = render("/ui/reports/1");
    const auto crashed = page.find("class=\"crashed-thread\"");
    ASSERT_NE(crashed, std::string::npos) << page;
    const auto firstFrame = page.find("<td class=\"mono func\">", crashed);
    ASSERT_NE(firstFrame, std::string::npos) << page;
    EXPECT_NE(page.substr(firstFrame, 120).find("CrashNullRead"), std::string::npos)
        << page.substr(firstFrame, 400);
    // The crashed thread's section must come before the first "<h3>Thread" heading.
    EXPECT_LT(crashed, page.find("<h3>Thread")) << "the crashed thread comes first";
}

// A report analysed before the host's symbols were at hand names its frames by module and
// offset; once they are added and the report is queued again, the running collector names the
// crashing function, and the report moves to the group of its new signature.
TEST_F(CrashTriageTest, AReportAnalysedAgainAfterSymbolsAreAddedNamesItsFrames) {
    // No symbols are stored before this crash, so the first analysis can only give module and
    // offset.
    PrepareHost(false);
    std::ofstream(Path("ui-password")) << "triage-pass\n";
    StartCollector({"--ui-password-file", Path("ui-password").string()});
    Crash("null-read");
    const std::string before = WaitForAnalysis();
    ASSERT_NE(before.find("walked\t1"), std::string::npos) << before;
    EXPECT_EQ(before.find("CrashNullRead"), std::string::npos) << before;
    EXPECT_NE(before.find("\tnvhost\t0x"), std::string::npos) << "module + offset\n" << before;

    // The host's symbols go into the folder the running collector already uses, and --reanalyze
    // queues report 1 again.
    AddHostSymbols();
    const auto queued =
        RunCollector({"--data", Path("data").string(), "--reanalyze", "--report", "1"});
    ASSERT_EQ(queued.exitStatus, 0);
    EXPECT_EQ(queued.output, "1 reports queued for analysis\n");
    std::string after = before;
    // Polled until the crashing function appears, up to 600 more tries, each also calling
    // WaitForAnalysis.
    for (int attempt = 0; attempt < 600 && after.find("CrashNullRead") == std::string::npos;
         ++attempt) {
        usleep(100 * 1000);
        after = WaitForAnalysis();
    }
    const auto signature = after.substr(0, after.find('\n'));
    EXPECT_NE(signature.find("CrashNullRead"), std::string::npos) << after;

    const std::string groups =
        CommandOutput("curl -s -f -u triage:triage-pass " + Quoted(collector_->Origin() + "/ui/") +
                      " 2>/dev/null");
    const auto row = groups.find("<tr class=\"group\">");
    ASSERT_NE(row, std::string::npos) << groups;
    // Only one group row may remain, holding the one report.
    EXPECT_EQ(groups.find("<tr class=\"group\">", row + 1), std::string::npos)
        << "the group of the former signature is empty and not listed\n"
        << groups;
    EXPECT_NE(groups.find("<td class=\"num\">1</td>", row), std::string::npos) << groups;
    // The signature's text after its first tab must appear in that group's row.
    EXPECT_NE(groups.find(signature.substr(signature.find('\t') + 1), row), std::string::npos)
        << groups;
}

// At -O2 a function the compiler always inlines has no frame of its own on the stack: the
// analysis shows it as one, marked inline, at the same address as the function it was inlined
// into, which follows it.
TEST_F(CrashTriageTest, AnInlinedCallIsShownAsAFrameOfItsOwn) {
    PrepareHost(true);
    AddHostSymbols();
    StartCollector();
    Crash("inlined-null-read");
    const std::string analysis = WaitForAnalysis();
    std::vector<std::vector<std::string>> frames;  // the crashed thread's
    std::stringstream in(analysis);
    bool crashed = false;
    for (std::string line; std::getline(in, line);) {
        const auto f = Fields(line);
        // A "thread" line decides whether the following frame lines belong to the crashed thread;
        // other lines keep the current state.
        crashed = f[0] == "thread" ? f.size() > 2 && f[2] == "1" : crashed;
        if (f[0] == "frame" && crashed) {
            frames.push_back(f);
        }
    }
    std::size_t inlined = 0;
    // The first frame naming ReadThroughInline is the inlined one; the assertion below makes sure
    // a caller frame follows it.
    while (inlined < frames.size() &&
           frames[inlined][4].find("ReadThroughInline") == std::string::npos) {
        ++inlined;
    }
    ASSERT_LT(inlined + 1, frames.size()) << analysis;
    EXPECT_TRUE(frames[inlined].size() > 8 && frames[inlined][8] == "inline") << analysis;
    const auto& caller = frames[inlined + 1];
    EXPECT_NE(caller[4].find("CrashThroughInline()"), std::string::npos) << analysis;
    // The caller has exactly 8 fields, so no field 8 marks it inline.
    EXPECT_EQ(caller.size(), 8u) << "the function's own frame is not marked\n" << analysis;
    // Field 1 is the address, shared by the inlined call and the function it was inlined into.
    EXPECT_EQ(caller[1], frames[inlined][1]) << "one address\n" << analysis;
    EXPECT_NE(frames[inlined][5].find("crash_child.cpp"), std::string::npos) << analysis;
}

// Damaged copies of a real dump (bytes changed, runs of extreme values, cut short, words
// replaced), each read, walked and named by the analysis mode with the host's symbols at hand:
// it ends by itself every time (a sanitizer's report, with the test runner's options, ends it by
// a signal instead).
TEST_F(CrashTriageTest, DamagedCopiesOfARealDumpAreAnalysedWithoutACrash) {
    PrepareHost(true);
    AddHostSymbols();
    StartCollector();
    Crash("inlined-null-read");
    ASSERT_FALSE(WaitForAnalysis().empty());
    ASSERT_TRUE(ExtractEntry(Path("data") / "payloads" / "1.zip", "MemDump.dmp", Path("real.dmp")));
    std::ifstream in(Path("real.dmp"), std::ios::binary);
    const std::string real(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(real.size(), 8192u);
    // A fixed seed gives the same 60 damaged copies on every run, 15 of each of the four kinds
    // chosen by round % 4.
    std::mt19937_64 random(14);
    const auto below = [&](std::size_t limit) {
        return static_cast<std::size_t>(random() % limit);
    };
    for (int round = 0; round < 60; ++round) {
        std::string damaged = real;
        switch (round % 4) {
            case 0:
                // Between 1 and 64 random positions each get a random byte.
                for (std::size_t n = 1 + below(64); n > 0; --n) {
                    damaged[below(damaged.size())] = static_cast<char>(random());
                }
                break;
            case 1: {
                // The start is below 4096 and the dump is over 8192 bytes, so the run stays inside
                // it; the bound 1 + below(16) is drawn again on each check, alternating 0xFF and
                // 0x7F bytes until n reaches a draw.
                const std::size_t at = below(4096);
                for (std::size_t n = 0; n < 1 + below(16); ++n) {
                    damaged[at + n] = static_cast<char>(n % 2 == 0 ? 0xFF : 0x7F);
                }
                break;
            }
            case 2:
                // The copy is cut to a random length below its full size, possibly to nothing.
                damaged.resize(below(damaged.size()));
                break;
            default: {
                const std::uint64_t word = random();
                // A random 8-byte word replaces 8 bytes at an offset below size - 8, so it always
                // fits.
                damaged.replace(below(damaged.size() - 8), 8, reinterpret_cast<const char*>(&word),
                                8);
            }
        }
        std::ofstream(Path("damaged.dmp"), std::ios::binary | std::ios::trunc) << damaged;
        const auto run = RunCollector({"--symbols", Path("symbols").string(), "--analyze-dump",
                                       Path("damaged.dmp").string()});
        // Exit status 0 or 1 both count as ending by itself.
        EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1)
            << "round " << round << ": exit status " << run.exitStatus;
    }
}

// Every kind is run both at -O0 and at -O2.
const TriageCase kCases[] = {
    {"null-read", false, "CrashNullRead"},
    {"null-read", true, "CrashNullRead"},
    {"integer-divide", false, "CrashIntegerDivide"},
    {"integer-divide", true, "CrashIntegerDivide"},
    {"illegal-instruction", false, "CrashIllegalInstruction"},
    {"illegal-instruction", true, "CrashIllegalInstruction"},
    {"abort", false, "CrashAbort"},
    {"abort", true, "CrashAbort"},
    {"stack-overflow-thread", false, "CrashStackOverflow"},
    {"stack-overflow-thread", true, "CrashStackOverflow"},
    {"malloc-corruption", false, "CrashInMalloc"},
    {"malloc-corruption", true, "CrashInMalloc"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, CrashTriageKindTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.kind;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             // The _O0 or _O2 suffix keeps the two rows of a kind apart, since
                             // gtest needs each name to be unique.
                             return name + (info.param.optimized ? "_O2" : "_O0");
                         });

}  // namespace
}  // namespace nvse::test
