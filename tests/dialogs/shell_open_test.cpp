/*
 * Tests how a target is opened from the desktop's data: an Exec line is turned into an argument
 * list, a target is given a document class and a MIME type from the globs files, a desktop entry
 * and its Exec line are found, and the default application is asked of xdg-mime. Then
 * StartDetached and OpenDocument run real child programs. ShellDataTest points every XDG folder,
 * HOME and PATH into a temporary folder, so each lookup sees only the files a test writes. Because
 * bin_ comes first on PATH, a fake xdg-open or recorder written there is found ahead of any
 * installed one.
 */
#include "shell_open.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dialog_test_support.h"

namespace nvse::dialogs {
namespace {

using test::ReadLines;
using test::ScopedEnv;
using test::TempFolder;
using test::WaitForFile;
using test::WriteFile;
using test::WriteRecorder;

using Args = std::vector<std::string>;

// The target holds spaces, a semicolon, $(...) and both quote kinds, and every case expects it
// back as exactly one argument. %i, %c and %k are dropped, %% becomes %, and a lone field code or
// an empty line gives no command. Words after the file or URL code are dropped, as the --after
// case shows.
TEST(ShellCommand, ExecLineBecomesAnArgumentListWithTheTargetAlone) {
    const std::string target = "http://example.com/a b;$(reboot)'\"";
    const struct {
        const char* exec;
        Args expected;
    } cases[] = {
        {"firefox %u", {"firefox", target}},
        {"browser --new-window \"%u\" --after", {"browser", "--new-window", target}},
        {"viewer --open=%f", {"viewer", "--open=", target}},
        {"viewer", {"viewer", target}},
        {"\"/opt/My App/bin/app\" -x %F", {"/opt/My App/bin/app", "-x", target}},
        {"app %i %c --flag %k %U", {"app", "--flag", target}},
        {"app 100%% %u", {"app", "100%", target}},
        {"app \"a\\\"b\\\\c\" %u", {"app", "a\"b\\c", target}},
        {"app \"\" %u", {"app", "", target}},
        {"  spaced\t  out   %U  ", {"spaced", "out", target}},
        {"%u", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandForTarget(c.exec, target), c.expected) << c.exec;
    }
}

// For the program's own files the class starts at the first dot of the last path component, so
// "a.b.chm" gives ".b.chm" and dots in folder names do not count. The one case that is not an own
// file, a URL ending in .html, gets ".htm".
TEST(ShellCommand, DocumentClassComesFromTheFileNamesFirstDot) {
    const struct {
        const char* target;
        bool own;
        const char* extension;
    } cases[] = {
        {"http://www.example.com/page.html", false, ".htm"},
        {"a.b.chm", true, ".b.chm"},
        {"/opt/norvik.d/.hidden/err_rep.chm", true, ".chm"},
        {"/opt/app/README", true, ""},
        {"err_rep.chm", true, ".chm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DocumentClassExtension(c.target, c.own), c.extension) << c.target;
    }
}

class ShellDataTest : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, and temp_ is declared first, so the folders
    // exist before the ScopedEnv members point the environment at them.
    ShellDataTest()
        : dataHome_(temp_.Folder("data-home")),
          dataDir_(temp_.Folder("data-dir")),
          configHome_(temp_.Folder("config")),
          bin_(temp_.Folder("bin")),
          envDataHome_("XDG_DATA_HOME", dataHome_),
          envDataDirs_("XDG_DATA_DIRS", dataDir_),
          envConfigHome_("XDG_CONFIG_HOME", configHome_),
          envConfigDirs_("XDG_CONFIG_DIRS", temp_.Folder("config-dirs")),
          envHome_("HOME", temp_.Folder("home")),
          envDesktop_("XDG_CURRENT_DESKTOP", "X-Generic"),
          envPath_("PATH", bin_ + ":/usr/bin:/bin") {}

    // The default application for a MIME type, as the user's mimeapps.list names it.
    void SetDefault(const std::string& mimeType, const std::string& desktopId) {
        // Rewrites the whole file, so only the last default set is listed.
        WriteFile(configHome_ + "/mimeapps.list",
                  "[Default Applications]\n" + mimeType + "=" + desktopId + ";\n");
    }
    void WriteDesktopEntry(const std::string& folder, const std::string& id,
                           const std::string& exec) {
        // The extra [Desktop Action other] group carries a different Exec, so any reader that
        // takes it instead of the main group's Exec gives "wrong" as the command.
        WriteFile(folder + "/applications/" + id,
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + exec +
                      "\n\n[Desktop Action other]\nExec=wrong %u\n");
    }
    // The fallback's chain, ready: .htm and .chm are known, the default for each is a recorder.
    void PrepareRecordingApplication() {
        // globs2 lines are weight:type:glob.
        WriteFile(dataDir_ + "/mime/globs2",
                  "80:text/html:*.htm\n50:application/vnd.ms-htmlhelp:*.chm\n");
        // Exit status 0, with the arguments it receives written to record_.
        WriteRecorder(bin_ + "/recorder", record_, 0);
        WriteDesktopEntry(dataHome_, "recorder.desktop", "recorder --from-entry %U");
        WriteFile(configHome_ + "/mimeapps.list",
                  "[Default Applications]\ntext/html=recorder.desktop\n"
                  "application/vnd.ms-htmlhelp=recorder.desktop\n");
    }
    // Tests that depend on the default application skip themselves when this is false.
    bool HaveXdgMime() const { return !FindProgram("xdg-mime").empty(); }

    TempFolder temp_;
    std::string dataHome_;
    std::string dataDir_;
    std::string configHome_;
    std::string bin_;
    std::string record_ = temp_ / "application-args";
    std::string openerRecord_ = temp_ / "opener-args";
    ScopedEnv envDataHome_;
    ScopedEnv envDataDirs_;
    ScopedEnv envConfigHome_;
    ScopedEnv envConfigDirs_;
    ScopedEnv envHome_;
    ScopedEnv envDesktop_;
    ScopedEnv envPath_;
};

// Globs from the data home and the data dirs are weighed together, and the highest weight wins
// across files. Here .txt gets text/x-heavy (90 over 10) even though its glob is written *.TXT.
TEST_F(ShellDataTest, MimeTypeIsTheHeaviestExactGlob) {
    WriteFile(dataHome_ + "/mime/globs2",
              "# weight:type:glob\n50:application/x-user:*.chm\n10:text/x-light:*.txt\n"
              "60:text/x-case:*.CaSe:cs\n");
    WriteFile(dataDir_ + "/mime/globs2",
              "80:text/html:*.htm\n50:application/xhtml+xml:*.htm\n50:application/x-system:*.chm\n"
              "90:text/x-heavy:*.TXT\n");
    EXPECT_EQ(MimeTypeForExtension(".htm"), "text/html");
    EXPECT_EQ(MimeTypeForExtension(".chm"), "application/x-user");  // same weight: the user's first
    EXPECT_EQ(MimeTypeForExtension(".txt"), "text/x-heavy");
    // The ":cs" flag makes that glob case-sensitive, so ".case" finds nothing.
    EXPECT_EQ(MimeTypeForExtension(".CaSe"), "text/x-case");
    EXPECT_EQ(MimeTypeForExtension(".case"), "");
    EXPECT_EQ(MimeTypeForExtension(".b.chm"), "");  // only the exact extension counts
    EXPECT_EQ(MimeTypeForExtension(""), "");
}

// The old globs file has no weights and still matches without regard to case.
TEST_F(ShellDataTest, MimeTypeFromAnOldGlobsFile) {
    WriteFile(dataDir_ + "/mime/globs", "text/html:*.htm\n");
    EXPECT_EQ(MimeTypeForExtension(".HTM"), "text/html");
}

// The data home copy shadows the one in the data dirs. An id that climbs out with "../" is
// refused.
TEST_F(ShellDataTest, DesktopEntryIsFoundInDataHomeBeforeDataDirs) {
    WriteDesktopEntry(dataDir_, "app.desktop", "system-app %u");
    EXPECT_EQ(FindDesktopEntry("app.desktop"), dataDir_ + "/applications/app.desktop");
    WriteDesktopEntry(dataHome_, "app.desktop", "user-app %u");
    EXPECT_EQ(FindDesktopEntry("app.desktop"), dataHome_ + "/applications/app.desktop");
    EXPECT_EQ(ReadDesktopExec(FindDesktopEntry("app.desktop")), "user-app %u");
    EXPECT_EQ(FindDesktopEntry("../app.desktop"), "");
    EXPECT_EQ(FindDesktopEntry("missing.desktop"), "");
}

TEST_F(ShellDataTest, ExecIsReadFromTheMainGroupWithItsEscapes) {
    const std::string entry = temp_ / "entry.desktop";
    WriteFile(entry,
              "[Desktop Action new]\nExec=not-this %u\n[Desktop Entry]\n# comment\nName=X\n"
              "Exec = /opt/my\\sapp/run --x=\\\\y %f\n");
    EXPECT_EQ(ReadDesktopExec(entry), "/opt/my app/run --x=\\y %f");
    WriteFile(entry, "[Desktop Entry]\nName=No command\n");
    EXPECT_FALSE(ReadDesktopExec(entry).has_value());
}

TEST_F(ShellDataTest, DefaultApplicationComesFromXdgMime) {
    if (!HaveXdgMime()) {
        GTEST_SKIP() << "xdg-mime (package xdg-utils) is not installed";
    }
    WriteRecorder(bin_ + "/recorder", record_, 0);  // xdg-mime names only applications it can find
    WriteDesktopEntry(dataHome_, "recorder.desktop", "recorder %u");
    SetDefault("text/html", "recorder.desktop");
    EXPECT_EQ(DefaultApplicationFor("text/html"), "recorder.desktop");
    EXPECT_EQ(DefaultApplicationFor("application/x-nothing-registered"), "");
}

// The second argument is how many milliseconds StartDetached waits for the program to end. A
// program that cannot be found, or an empty list, is reported as not started.
TEST_F(ShellDataTest, StartDetachedReportsStartAndExit) {
    EXPECT_FALSE(StartDetached({"no-such-program-anywhere"}).started);
    EXPECT_FALSE(StartDetached({}).started);
    const DetachedStart quick = StartDetached({"/bin/sh", "-c", "exit 7"}, 60000);
    EXPECT_TRUE(quick.started);
    EXPECT_TRUE(quick.exited);
    EXPECT_EQ(quick.exitCode, 7);

    // A program that is still running when the wait ends has started and not ended. It ends
    // when released (or when its folder is gone), so that nothing outlives the test.
    const std::string release = temp_ / "release";
    // Waits only 20 ms, while the loop sleeps until the release file appears or the temporary
    // folder is gone.
    const DetachedStart waiting = StartDetached(
        {"/bin/sh", "-c",
         "while [ ! -e '" + release + "' ] && [ -d '" + temp_.Path() + "' ]; do sleep 0.02; done"},
        20);
    WriteFile(release, "");
    EXPECT_TRUE(waiting.started);
    EXPECT_FALSE(waiting.exited);
}

TEST_F(ShellDataTest, StartedProgramInheritsNoDescriptorOfOurs) {
    // The pair is made without close-on-exec, so only the start code can keep it from reaching the
    // child.
    int leaked[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, leaked),
              0);  // no close-on-exec, as a careless host
    const std::string out = temp_ / "fds";
    // The child lists its descriptors into a ".part" file and renames it, so WaitForFile never
    // sees half a list.
    const DetachedStart start =
        StartDetached({"/bin/sh", "-c",
                       "fds=$(for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink $f)\"; done); "
                       "printf '%s\\n' \"$fds\" > '" +
                           out + ".part'; mv '" + out + ".part' '" + out + "'"},
                      60000);
    ::close(leaked[0]);
    ::close(leaked[1]);
    ASSERT_TRUE(start.started);
    ASSERT_TRUE(WaitForFile(out));
    bool sawStdin = false;
    bool sawStdout = false;
    for (const auto& line : ReadLines(out)) {
        // A "socket:" link would be the leaked pair. Standard input and output are expected on
        // /dev/null.
        EXPECT_EQ(line.find("socket:"), std::string::npos) << line;
        sawStdin = sawStdin || line == "0 /dev/null";
        sawStdout = sawStdout || line == "1 /dev/null";
    }
    EXPECT_TRUE(sawStdin);
    EXPECT_TRUE(sawStdout);
}

// xdg-open exits 0 here, so the recorder behind the registered default must never run.
TEST_F(ShellDataTest, DesktopOpenerThatSucceedsIsAllThatRuns) {
    PrepareRecordingApplication();
    WriteRecorder(bin_ + "/xdg-open", openerRecord_, 0);
    const std::string target = "http://example.com/report?id=1&x=2";
    ASSERT_TRUE(OpenDocument(target, kShellVerbOpen, false));
    ASSERT_TRUE(WaitForFile(openerRecord_));
    EXPECT_EQ(ReadLines(openerRecord_), Args{target});
    EXPECT_FALSE(std::filesystem::exists(record_));
}

// xdg-open exits 3, so OpenDocument goes on to the desktop entry's command. The target reaches it
// as one argument, spaces and ";" included.
TEST_F(ShellDataTest, FailingOpenerFallsBackToTheRegisteredCommand) {
    if (!HaveXdgMime()) {
        GTEST_SKIP() << "xdg-mime (package xdg-utils) is not installed";
    }
    PrepareRecordingApplication();
    test::WriteFailingProgram(bin_ + "/xdg-open", 3);
    const std::string target = "http://example.com/a b;touch /tmp/x";
    ASSERT_TRUE(OpenDocument(target, kShellVerbOpen, false));
    ASSERT_TRUE(WaitForFile(record_));
    EXPECT_EQ(ReadLines(record_), (Args{"--from-entry", "http://example.com/a b;touch /tmp/x"}));
}

TEST_F(ShellDataTest, HelpFileAndVerbFiveUseTheRegisteredCommand) {
    if (!HaveXdgMime()) {
        GTEST_SKIP() << "xdg-mime (package xdg-utils) is not installed";
    }
    PrepareRecordingApplication();
    test::WriteFailingProgram(bin_ + "/xdg-open", 2);  // as xdg-open does for a missing file
    // The .chm file is never created, and the fake opener fails as it would for a missing file, so
    // the registered command is used anyway.
    const std::string help = temp_ / "app.d/err_rep.chm";
    ASSERT_TRUE(OpenDocument(help, kShellVerbOpen, true));
    ASSERT_TRUE(WaitForFile(record_));
    EXPECT_EQ(ReadLines(record_), (Args{"--from-entry", help}));

    std::filesystem::remove(record_);
    // This opener would succeed, yet kShellVerbRegisteredOnly goes straight to the registered
    // command and never starts it.
    WriteRecorder(bin_ + "/xdg-open", openerRecord_, 0);
    ASSERT_TRUE(OpenDocument("http://example.com/", kShellVerbRegisteredOnly, false));
    ASSERT_TRUE(WaitForFile(record_));
    EXPECT_EQ(ReadLines(record_), (Args{"--from-entry", "http://example.com/"}));
    EXPECT_FALSE(std::filesystem::exists(openerRecord_));
}

TEST_F(ShellDataTest, NothingRegisteredMeansFailure) {
    // No mimeapps.list is written, so the .chm type is known but has no default application, and
    // the opener fails with 4.
    test::WriteFailingProgram(bin_ + "/xdg-open", 4);
    WriteFile(dataDir_ + "/mime/globs2", "50:application/vnd.ms-htmlhelp:*.chm\n");
    EXPECT_FALSE(OpenDocument(temp_ / "err_rep.chm", kShellVerbOpen, true));  // no default app
    EXPECT_FALSE(OpenDocument(temp_ / "README", kShellVerbOpen, true));       // no extension
    EXPECT_FALSE(OpenDocument("", kShellVerbOpen, false));
    EXPECT_FALSE(OpenDocument("http://example.com/", 6, false));  // no such verb
}

}  // namespace
}  // namespace nvse::dialogs
