/*
 * Runs the dialogs program as a child process and talks to it in a line protocol. Each typed call
 * encodes a request, writes it with a bounded wait, and reads decoded lines until one of these
 * comes: a line starting with the same verb, an error line, the end of the channel or the
 * deadline. Long reads go in slices, and the host's idle callback runs between them. Cancel is
 * recorded in cancelled_, either from a cancelled line read at any point or from the shared flag
 * whose descriptor the child is given. Progress positions are thinned and written only without
 * waiting. Start must succeed before any call, and OpenProgress before positions count.
 */
#include "ui/dialog_process.h"

#include <algorithm>
#include <chrono>

#include "common/dialog_protocol.h"
#include "common/shared_flag.h"
#include "platform/process/idle_hook.h"

namespace nvse {

namespace protocol = common::dialog_protocol;
using platform::ChildChannel;

namespace {

constexpr const char* kProgramName = "nvsenderror-dialogs";
// Answers that need no user: the progress dialog opening and closing.
constexpr int kPromptAnswerMs = 20000;
// How long a write may wait for a program that does not read.
constexpr int kWriteTimeoutMs = 20000;

// A wait of timeoutMs (-1: without limit) spread over several reads.
class Deadline {
  public:
    static Deadline After(int timeoutMs) { return Deadline(timeoutMs); }
    int MillisecondsLeft() const {
        if (timeoutMs_ < 0) {
            return -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end_ - std::chrono::steady_clock::now());
        // Clamps what is left to between 0 and 2^30, so the cast to int cannot overflow; a
        // deadline already passed gives 0, which turns the next read into a poll.
        return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }

  private:
    explicit Deadline(int timeoutMs)
        : timeoutMs_(timeoutMs),
          end_(std::chrono::steady_clock::now() +
               std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}
    int timeoutMs_;
    std::chrono::steady_clock::time_point end_;
};

std::string_view IconName(MessageBoxIcon icon) {
    switch (icon) {
        case MessageBoxIcon::kError:
            return protocol::kIconError;
        case MessageBoxIcon::kWarning:
            return protocol::kIconWarning;
        case MessageBoxIcon::kQuestion:
            return protocol::kIconQuestion;
        case MessageBoxIcon::kInformation:
            // kInformation, and any value outside the enum, end up with the information name.
            break;
    }
    return protocol::kIconInformation;
}

// Reads field index as an int. A missing field, an unparsable one or one above 0x7fffffff gives
// nothing, so the cast cannot wrap.
std::optional<int> ParseSmallNumber(const std::vector<std::string>& answer, std::size_t index) {
    if (answer.size() <= index) {
        return std::nullopt;
    }
    const auto value = protocol::ParseNumber(answer[index]);
    if (!value || *value > 0x7fffffff) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

}  // namespace

std::string FindDialogsProgram() {
    return platform::FindHelperProgram(kProgramName, "NVSE_DIALOGS_PROGRAM", "dialogs");
}

DialogProcess::~DialogProcess() {
    // The destructor gives the program two seconds to end.
    Stop(2000);
}

bool DialogProcess::Start(const DialogLaunch& launch, std::string* why) {
    // A channel that is still running refuses a second start; one that has stopped may be started
    // again.
    if (channel_.IsRunning()) {
        if (why != nullptr) {
            *why = "the dialogs program is already running";
        }
        return false;
    }
    // Without the shared flag (no memory files), Cancel is looked for on the channel instead.
    cancelFlag_ = common::SharedFlag::Create();
    // The arguments start empty. The flag option and the handed descriptor's number are added only
    // when the shared flag could be created.
    platform::ChildLaunch child{launch.program, {}, launch.environment, -1};
    if (cancelFlag_) {
        child.arguments = {std::string(protocol::kCancelFlagOption),
                           std::to_string(platform::kHandedDescriptorNumber)};
        child.handedDescriptor = cancelFlag_->Descriptor();
    }
    if (!launch.productName.empty()) {
        child.arguments.push_back(std::string(protocol::kProductNameOption));
        child.arguments.push_back(launch.productName);
    }
    // Drops any position left over from an earlier run.
    pendingPosition_.reset();
    if (!channel_.Start(child, why)) {
        return false;
    }
    std::vector<std::string> ready;
    // The first decodable line within startTimeoutMs must be the ready verb followed by the
    // protocol version, formatted the way this side formats it. A missing line or a version
    // mismatch stops the child with one second's grace.
    const bool gotLine = ReadLine(launch.startTimeoutMs, ready) == ChildChannel::ReadResult::kLine;
    const bool isReady = gotLine && ready.size() >= 2 && ready[0] == protocol::kReady &&
                         ready[1] == protocol::FormatNumber(protocol::kVersion);
    if (!isReady) {
        Stop(1000);
        if (why != nullptr) {
            *why = "the dialogs program did not become ready (no display?)";
        }
        return false;
    }
    return true;
}

std::optional<int> DialogProcess::Stop(int graceMs) {
    // Clears the progress state so that a later Start does not find a dialog open; cancelled_ is
    // left as it is.
    progressOpen_ = false;
    pendingPosition_.reset();
    return channel_.Stop(graceMs);
}

// A long wait goes in slices, between which the host's idle callback gets the thread.
ChildChannel::ReadResult DialogProcess::ReadLine(int timeoutMs, std::vector<std::string>& fields) {
    const auto deadline = Deadline::After(timeoutMs);
    while (true) {
        const int left = deadline.MillisecondsLeft();
        const int slice = platform::IdleSlice(left);
        const ChildChannel::ReadResult result = ReadLineWithin(slice, fields);
        // A slice equal to what is left means the whole wait has been spent, so the timeout is
        // returned. Otherwise the idle callback runs and the deadline is read again, which keeps
        // the total wait within timeoutMs.
        if (result != ChildChannel::ReadResult::kTimeout || slice == left) {
            return result;
        }
        platform::RunIdleCallback();
    }
}

ChildChannel::ReadResult DialogProcess::ReadLineWithin(int timeoutMs,
                                                       std::vector<std::string>& fields) {
    std::string line;
    while (true) {
        const ChildChannel::ReadResult result = channel_.ReadLine(timeoutMs, &line);
        // Lines that do not decode, or decode to no fields, are skipped, and each one starts a new
        // read with the same timeoutMs. Callers may therefore index fields[0].
        if (result != ChildChannel::ReadResult::kLine) {
            return result;
        }
        auto decoded = protocol::DecodeLine(line);
        if (decoded && !decoded->empty()) {
            fields = std::move(*decoded);
            return result;
        }
    }
}

void DialogProcess::DrainWithoutWaiting() {
    std::vector<std::string> fields;
    // A timeout of 0 makes this a poll of the lines already there. Only cancelled lines are kept,
    // as cancelled_; every other answer is dropped.
    while (ReadLine(0, fields) == ChildChannel::ReadResult::kLine) {
        if (fields[0] == protocol::kCancelled) {
            cancelled_ = true;
        }
    }
}

bool DialogProcess::SendRequest(const std::vector<std::string>& fields) {
    if (!IsRunning() || fields.empty()) {
        return false;
    }
    pendingPosition_.reset();  // a position not yet sent is out of date once anything follows
    // The write waits up to kWriteTimeoutMs for a program that is not reading.
    return channel_.Write(protocol::EncodeLine(fields), kWriteTimeoutMs);
}

std::optional<std::vector<std::string>> DialogProcess::ReadAnswer(std::string_view verb,
                                                                  int timeoutMs) {
    const auto deadline = Deadline::After(timeoutMs);
    std::vector<std::string> fields;
    // The remaining time is read again on each pass, so the whole wait stays within timeoutMs. A
    // cancelled line can arrive even during a modal call; it is recorded and skipped, and lines
    // with other verbs are dropped.
    while (ReadLine(deadline.MillisecondsLeft(), fields) == ChildChannel::ReadResult::kLine) {
        if (fields[0] == protocol::kCancelled) {
            cancelled_ = true;
            continue;
        }
        if (fields[0] == protocol::kError) {
            return std::nullopt;
        }
        if (fields[0] == verb) {
            return fields;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> DialogProcess::Call(const std::vector<std::string>& fields,
                                                            int timeoutMs) {
    if (!SendRequest(fields)) {
        return std::nullopt;
    }
    // fields[0] is the verb; SendRequest has already refused an empty request, so indexing it here
    // holds.
    return ReadAnswer(fields[0], timeoutMs);
}

std::optional<MessageBoxAnswer> DialogProcess::ShowMessageBox(std::uint64_t parent,
                                                              std::string_view title,
                                                              std::string_view text,
                                                              MessageBoxIcon icon,
                                                              MessageBoxButtons buttons) {
    // Every value other than kYesNo asks for OK buttons.
    const std::string_view buttonsName =
        buttons == MessageBoxButtons::kYesNo ? protocol::kButtonsYesNo : protocol::kButtonsOk;
    const auto answer =
        Call({std::string(protocol::kMessage), protocol::FormatNumber(parent), std::string(title),
              std::string(text), std::string(IconName(icon)), std::string(buttonsName)});
    if (!answer || answer->size() < 2) {
        return std::nullopt;
    }
    const std::string& choice = (*answer)[1];
    if (choice == protocol::kYes) {
        return MessageBoxAnswer::kYes;
    }
    if (choice == protocol::kNo) {
        return MessageBoxAnswer::kNo;
    }
    if (choice == protocol::kOk) {
        return MessageBoxAnswer::kOk;
    }
    // An unknown choice gives nothing rather than a guessed answer.
    return std::nullopt;
}

std::optional<ReportDialogAnswer> DialogProcess::RunReportDialog(
    const ReportDialogRequest& request) {
    const auto answer =
        Call({std::string(protocol::kReport), protocol::FormatNumber(request.parentWindow),
              request.applicationName, request.codeText,
              std::to_string(request.dialogType < 0 ? 0 : request.dialogType),
              request.hasSolution ? "1" : "0", request.helpFilePath});
    if (!answer || answer->size() < 4) {
        return std::nullopt;
    }
    const auto result = ParseSmallNumber(*answer, 1);
    // The result must be 1 to 3. Fields 2 and 3 become the additional text and the e-mail text.
    if (!result || *result < 1 || *result > 3) {
        return std::nullopt;
    }
    return ReportDialogAnswer{*result, (*answer)[2], (*answer)[3]};
}

bool DialogProcess::RunDetailsDialog(std::uint64_t parent, std::string_view title,
                                     const std::vector<DetailsFile>& files) {
    std::vector<std::string> request{std::string(protocol::kDetails),
                                     protocol::FormatNumber(parent), std::string(title)};
    // Each file adds a path and then its description after the title. Only the arrival of an
    // answer counts, not what it holds.
    for (const auto& file : files) {
        request.push_back(file.path);
        request.push_back(file.description);
    }
    const auto answer = Call(request);
    return answer.has_value();
}

std::optional<int> DialogProcess::RunResponseDialog(std::uint64_t parent, std::string_view title,
                                                    std::string_view messageText, int reportType) {
    const auto answer =
        Call({std::string(protocol::kResponse), protocol::FormatNumber(parent), std::string(title),
              std::string(messageText), std::to_string(reportType < 0 ? 0 : reportType)});
    if (!answer) {
        return std::nullopt;
    }
    return ParseSmallNumber(*answer, 1);
}

std::optional<ProxyCredentialsAnswer> DialogProcess::AskProxyCredentials(
    std::uint64_t parent, std::string_view proxyName) {
    const auto answer = Call(
        {std::string(protocol::kProxy), protocol::FormatNumber(parent), std::string(proxyName)});
    if (!answer || answer->size() < 2) {
        return std::nullopt;
    }
    // OK with four fields gives accepted credentials. Cancel gives the default, refused with empty
    // strings, so callers can tell a refusal from no answer. OK with fewer fields gives nothing.
    if ((*answer)[1] == protocol::kOk && answer->size() >= 4) {
        return ProxyCredentialsAnswer{true, (*answer)[2], (*answer)[3]};
    }
    if ((*answer)[1] == protocol::kCancel) {
        return ProxyCredentialsAnswer{};
    }
    return std::nullopt;
}

bool DialogProcess::OpenProgress(std::uint64_t parent, std::uint64_t range) {
    // Cancel state is reset only when no dialog is open, so reopening an open dialog keeps a
    // Cancel already pressed.
    if (!progressOpen_) {
        cancelled_ = false;
        if (cancelFlag_) {
            cancelFlag_->Lower();
        }
    }
    const auto answer = Call({std::string(protocol::kProgressOpen), protocol::FormatNumber(parent),
                              protocol::FormatNumber(range)},
                             kPromptAnswerMs);
    if (!answer) {
        return false;
    }
    // State is set only after the program confirms. Clearing lastPosition_ makes the first
    // position always visible.
    progressOpen_ = true;
    progressRange_ = range;
    lastPosition_.reset();
    return true;
}

bool DialogProcess::SetProgressPosition(std::uint64_t position) {
    if (!progressOpen_) {
        return false;
    }
    if (position > progressRange_) {
        // Above the range, the recorded cancel is returned without reading anything.
        return cancelled_;
    }
    // A bar cannot show steps finer than a thousandth of its range, so smaller moves are not
    // sent; the end of the range always is. Positions are absolute: while the program is not
    // reading, only the latest one waits, and it goes out at a later step. Nothing here waits
    // for the program.
    if (IsVisibleProgressStep(position)) {
        // Overwrites any position not yet written, so only the latest one waits.
        pendingPosition_ = position;
        lastPosition_ = position;
        return ProgressCancelled();
    }
    // Between visible steps only the shared flag is read (no system call); a program that has
    // ended is noticed at the next visible step.
    if (cancelFlag_) {
        cancelled_ = cancelled_ || cancelFlag_->IsRaised();
        // A raised flag makes cancelled_ stick until the next open or close.
        return cancelled_ || !IsRunning();
    }
    return ProgressCancelled();
}

bool DialogProcess::IsVisibleProgressStep(std::uint64_t position) const {
    // The first position, the end of the range and any move backwards are always sent. With a
    // range of 500000 the step is 500: after 1000, 1400 is not sent but 1500 is. With a range of
    // 999 the step is 1.
    if (!lastPosition_ || position == progressRange_ || position < *lastPosition_) {
        return true;
    }
    const std::uint64_t step = std::max<std::uint64_t>(1, progressRange_ / kProgressSteps);
    return position - *lastPosition_ >= step;
}

bool DialogProcess::ProgressCancelled() {
    if (!progressOpen_) {
        return false;
    }
    // Writes when a position is pending or when earlier bytes are still queued, so a queue is
    // flushed even without a new position.
    if (pendingPosition_ || channel_.HasQueuedBytes()) {
        SendPendingPosition();
    }
    DrainWithoutWaiting();
    if (cancelFlag_ && cancelFlag_->IsRaised()) {
        cancelled_ = true;
    }
    return cancelled_ || !IsRunning();
}

void DialogProcess::SendPendingPosition() {
    // The empty write with no wait pushes earlier bytes out first; when it fails, the position
    // stays pending for a later step.
    if (!channel_.Write({}, 0) || !pendingPosition_ || !IsRunning()) {
        return;
    }
    const std::string line =
        protocol::EncodeLine({protocol::kProgressPos, protocol::FormatNumber(*pendingPosition_)});
    // Reset before writing, so a position is handed on at most once; the result of the write is
    // not checked.
    pendingPosition_.reset();
    channel_.Write(line, 0);
}

bool DialogProcess::CloseProgress() {
    if (!progressOpen_) {
        return true;
    }
    // The state is cleared before the call, so the dialog counts as closed even when the program
    // does not confirm.
    progressOpen_ = false;
    progressRange_ = 0;
    const auto answer = Call({std::string(protocol::kProgressClose)}, kPromptAnswerMs);
    // Cleared after the close, so a cancelled line read during the close does not carry over to
    // the next dialog.
    cancelled_ = false;
    return answer.has_value();
}

}  // namespace nvse
