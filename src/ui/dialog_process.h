// The library's side of the dialogs program: starts nvsenderror-dialogs as a child process
// (see platform/process/child_channel.h), sends it requests and reads its answers (the line
// protocol of common/dialog_protocol.h).
//
// A modal dialog waits as long as the user needs; the only way to lose an answer is a program
// that ends (crash, kill, no display), which every call reports as "no answer" (an empty
// optional, or false). The progress calls never wait for the program: a position is written
// and the answer channel is read without blocking, so Cancel is seen at the next step.
#ifndef NVSE_UI_DIALOG_PROCESS_H_
#define NVSE_UI_DIALOG_PROCESS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialog_protocol.h"
#include "common/shared_flag.h"
#include "platform/process/child_channel.h"

namespace nvse {

// The dialogs program: $NVSE_DIALOGS_PROGRAM when set; else nvsenderror-dialogs in a libexec
// folder next to the folder of the module that holds this code (../libexec/ or ../../libexec/),
// or beside it, or in its dialogs/ subfolder (a build tree). Empty when none is executable.
std::string FindDialogsProgram();

struct DialogLaunch {
    std::string program;
    // "NAME=value" entries added to (or replacing entries of) the inherited environment.
    std::vector<std::string> environment;
    // How long the program may take until it can show windows.
    int startTimeoutMs = 20000;
    // The host product's name: the title of message boxes and other windows without one.
    std::string productName;
};

enum class MessageBoxIcon { kError, kInformation, kWarning, kQuestion };
enum class MessageBoxButtons { kOk, kYesNo };
enum class MessageBoxAnswer { kOk, kYes, kNo };

struct ReportDialogRequest {
    std::uint64_t parentWindow = 0;
    std::string applicationName;
    std::string codeText;
    int dialogType = 4;  // REPORT_TYPE 0..4
    bool hasSolution = false;
    std::string helpFilePath;  // err_rep.chm beside the host executable
};

struct ReportDialogAnswer {
    int result = 2;  // 1 send, 2 don't send, 3 view the report
    std::string additionalText;
    std::string emailText;
};

struct DetailsFile {
    std::string path;
    std::string description;
};

struct ProxyCredentialsAnswer {
    bool accepted = false;
    std::string userName;
    std::string password;  // never logged
};

class DialogProcess {
  public:
    DialogProcess() = default;
    // Closes the program's input and waits briefly for it to end; kills it if it does not.
    ~DialogProcess();
    DialogProcess(const DialogProcess&) = delete;
    DialogProcess& operator=(const DialogProcess&) = delete;

    // Starts the program and waits for its ready line. False (reason in *why) when it cannot
    // be started or ends before it is ready (no display, for instance).
    bool Start(const DialogLaunch& launch, std::string* why = nullptr);
    // Started, and no end of its output seen yet.
    bool IsRunning() const { return channel_.IsRunning(); }
    pid_t Pid() const { return channel_.Pid(); }
    // Closes the program's input, waits up to graceMs for it to end, then kills it. Returns its
    // wait status (as waitpid gives it), or nothing when there was no program.
    std::optional<int> Stop(int graceMs = 5000);

    // Modal dialogs. parent is an X11 window id (0: none).
    std::optional<MessageBoxAnswer> ShowMessageBox(std::uint64_t parent, std::string_view title,
                                                   std::string_view text, MessageBoxIcon icon,
                                                   MessageBoxButtons buttons);
    std::optional<ReportDialogAnswer> RunReportDialog(const ReportDialogRequest& request);
    // True when the dialog was shown and closed.
    bool RunDetailsDialog(std::uint64_t parent, std::string_view title,
                          const std::vector<DetailsFile>& files);
    std::optional<int> RunResponseDialog(std::uint64_t parent, std::string_view title,
                                         std::string_view messageText, int reportType);
    std::optional<ProxyCredentialsAnswer> AskProxyCredentials(std::uint64_t parent,
                                                              std::string_view proxyName);

    // The progress dialog (modeless). OpenProgress waits for the program to show it.
    bool OpenProgress(std::uint64_t parent, std::uint64_t range);
    // Hands a position to the open dialog without waiting and returns whether the user has
    // pressed Cancel since the dialog opened. A position above the range is neither sent nor
    // followed by a look for Cancel; one less than a thousandth of the range away from the last
    // one sent is not sent either, but Cancel is still looked for. A program that has ended
    // counts as cancelled (noticed at the next position that is sent).
    bool SetProgressPosition(std::uint64_t position);
    // Looks for Cancel without waiting.
    bool ProgressCancelled();
    bool IsProgressOpen() const { return progressOpen_; }
    // Closes the dialog; true when the program confirmed it.
    bool CloseProgress();

    // The raw protocol, for requests the typed calls above do not cover.
    bool SendRequest(const std::vector<std::string>& fields);
    // Waits up to timeoutMs (-1: without limit) for the answer that starts with verb; an
    // "error" answer or the program's end give nothing.
    std::optional<std::vector<std::string>> ReadAnswer(std::string_view verb, int timeoutMs);
    std::optional<std::vector<std::string>> Call(const std::vector<std::string>& fields,
                                                 int timeoutMs = -1);

  private:
    // The next line that decodes into fields, waiting up to timeoutMs (-1: without limit).
    // While it waits, the host's idle callback runs every few tens of milliseconds.
    platform::ChildChannel::ReadResult ReadLine(int timeoutMs, std::vector<std::string>& fields);
    platform::ChildChannel::ReadResult ReadLineWithin(int timeoutMs,
                                                      std::vector<std::string>& fields);
    void DrainWithoutWaiting();
    // Hands the latest progress position to the program if that can be done without waiting.
    void SendPendingPosition();
    // Whether position moves the bar far enough from the last position handed on to be seen.
    bool IsVisibleProgressStep(std::uint64_t position) const;

    platform::ChildChannel channel_{common::dialog_protocol::kMaxLineBytes};
    // The number of steps a bar can show; finer moves are not sent.
    static constexpr std::uint64_t kProgressSteps = 1000;

    // Raised by the program when Cancel is pressed (besides its answer on the channel), so that
    // every position can look for Cancel without a system call.
    std::optional<common::SharedFlag> cancelFlag_;
    std::optional<std::uint64_t> pendingPosition_;
    std::optional<std::uint64_t> lastPosition_;
    bool progressOpen_ = false;
    bool cancelled_ = false;
    std::uint64_t progressRange_ = 0;
};

}  // namespace nvse

#endif  // NVSE_UI_DIALOG_PROCESS_H_
