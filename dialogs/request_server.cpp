/*
 * Serves dialog requests that arrive as newline-terminated lines on the input descriptor and
 * writes encoded answer lines to the output descriptor. OnReadable splits incoming bytes into
 * queued lines, ProcessQueue decodes each one into fields, and Handle dispatches on the first
 * field to a handler. The handler validates the fields, builds its dialog, attaches it to the host
 * window through Present, runs it modally and answers. The busy_ flag keeps the queue from being
 * re-entered while a modal dialog spins a nested event loop, so requests that arrive meanwhile
 * wait in lines_. Shutdown sets stopping_, which makes handlers return without answering once
 * their dialog closes, and the application quits either at once or when the running request
 * unwinds.
 */
#include "request_server.h"

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <climits>

#include "common/shared_flag.h"
#include "details_dialog.h"
#include "message_box.h"
#include "progress_dialog.h"
#include "protocol.h"
#include "proxy_credentials_dialog.h"
#include "report_message_dialog.h"
#include "response_dialog.h"
#include "transient_parent.h"

namespace nvse::dialogs {

namespace {

// Maps a protocol icon name to a message-box icon; any other name yields nothing, and the message
// handler refuses the request.
std::optional<QMessageBox::Icon> IconFromName(std::string_view name) {
    if (name == protocol::kIconError) {
        return QMessageBox::Critical;
    }
    if (name == protocol::kIconInformation) {
        return QMessageBox::Information;
    }
    if (name == protocol::kIconWarning) {
        return QMessageBox::Warning;
    }
    if (name == protocol::kIconQuestion) {
        return QMessageBox::Question;
    }
    return std::nullopt;
}

// Accepts only numbers that fit an int, so a value above INT_MAX such as 3000000000 is refused
// rather than wrapped to a negative int.
std::optional<int> ParseInt(std::string_view text) {
    const auto value = protocol::ParseNumber(text);
    if (!value || *value > static_cast<std::uint64_t>(INT_MAX)) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

}  // namespace

RequestServer::RequestServer(int inputFd, int outputFd, QObject* parent)
    : QObject(parent), inputFd_(inputFd), outputFd_(outputFd) {}

RequestServer::~RequestServer() = default;

// Watches the input for readability through the event loop, then announces readiness with the
// protocol version; nothing is read until the event loop runs.
void RequestServer::Start() {
    notifier_ = new QSocketNotifier(inputFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &RequestServer::OnReadable);
    Answer({std::string(protocol::kReady), protocol::FormatNumber(protocol::kVersion)});
}

// Reads at most 64 KiB per wakeup. EINTR and EAGAIN just wait for the next notification, while end
// of input (0) or any other read error shuts the server down.
void RequestServer::OnReadable() {
    char chunk[65536];
    const ssize_t got = ::read(inputFd_, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (got <= 0) {
        Shutdown();
        return;
    }
    // Complete lines move to the queue, and a trailing partial line stays in buffer_ until its
    // newline arrives. For example, reading "A\nB" queues "A" and keeps "B".
    buffer_.append(chunk, static_cast<std::size_t>(got));
    std::size_t end;
    while ((end = buffer_.find('\n')) != std::string::npos) {
        lines_.push_back(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
    }
    // Only the unterminated remainder is measured, so a line that exceeds protocol::kMaxLineBytes
    // before its newline stops the server instead of growing the buffer.
    if (buffer_.size() > protocol::kMaxLineBytes) {
        qWarning("nvsenderror-dialogs: a request line is too long; stopping");
        Shutdown();
        return;
    }
    ProcessQueue();
}

// A handler's modal dialog runs a nested event loop in which OnReadable can fire again. The busy_
// guard makes that inner call only queue lines, and the outer loop here picks them up after the
// dialog closes.
void RequestServer::ProcessQueue() {
    if (busy_) {
        return;  // the request being handled runs a dialog; the rest waits for it
    }
    busy_ = true;
    // stopping_ is checked per line, so lines still queued at shutdown are dropped unanswered.
    while (!lines_.empty() && !stopping_) {
        const std::string line = std::move(lines_.front());
        lines_.pop_front();
        const auto fields = protocol::DecodeLine(line);
        // An undecodable or empty line is refused, and the loop goes on with the next one.
        if (!fields || fields->empty()) {
            Refuse("malformed request");
            continue;
        }
        Handle(*fields);
    }
    busy_ = false;
    // When Shutdown ran during a handler it could not quit, because busy_ was set, so the quit is
    // issued here once the nested dialogs have unwound. singleShot(0) defers it to the event loop.
    if (stopping_) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
}

// Dispatches on the verb in the first field; each handler checks its own field count.
void RequestServer::Handle(const Fields& fields) {
    const std::string& verb = fields[0];
    if (verb == protocol::kProgressPos) {
        HandleProgressPos(fields);
    } else if (verb == protocol::kMessage) {
        HandleMessage(fields);
    } else if (verb == protocol::kReport) {
        HandleReport(fields);
    } else if (verb == protocol::kDetails) {
        HandleDetails(fields);
    } else if (verb == protocol::kResponse) {
        HandleResponse(fields);
    } else if (verb == protocol::kProxy) {
        HandleProxy(fields);
    } else if (verb == protocol::kProgressOpen) {
        HandleProgressOpen(fields);
    } else if (verb == protocol::kProgressClose) {
        HandleProgressClose();
    } else {
        Refuse("unknown request");
    }
}

// Expects at least six fields: verb, host window number, title, text, icon name and button set.
// parent is empty whenever fewer than six fields came, so fields[5] is read only once the count is
// known. An empty title falls back to the product name.
void RequestServer::HandleMessage(const Fields& fields) {
    const auto parent = fields.size() >= 6 ? protocol::ParseNumber(fields[1]) : std::nullopt;
    const auto icon = fields.size() >= 6 ? IconFromName(fields[4]) : std::nullopt;
    const bool yesNo = fields.size() >= 6 && fields[5] == protocol::kButtonsYesNo;
    if (!parent || !icon || (!yesNo && fields[5] != protocol::kButtonsOk)) {
        Refuse("malformed message request");
        return;
    }
    const std::string& title = fields[2].empty() ? productName_ : fields[2];
    auto box =
        MakeMessageBox(nullptr, TextFromBytes(title), TextFromBytes(fields[3]), *icon, yesNo);
    Present(box.get(), *parent);
    box->exec();
    // Shutdown closes the box with done(Rejected); no answer is written then.
    if (stopping_) {
        return;
    }
    if (!yesNo) {
        Answer({std::string(protocol::kMessage), std::string(protocol::kOk)});
        return;
    }
    // The answer is yes only when the Yes button was clicked; any other way of closing a Yes/No
    // box answers no.
    const bool yes = box->standardButton(box->clickedButton()) == QMessageBox::Yes;
    Answer({std::string(protocol::kMessage), std::string(yes ? protocol::kYes : protocol::kNo)});
}

// Fields are the verb, host window, application name, code text, dialog type (an int), solution
// flag and help file path. The solution flag is true for any text other than "0" or empty.
void RequestServer::HandleReport(const Fields& fields) {
    const auto parent = fields.size() >= 7 ? protocol::ParseNumber(fields[1]) : std::nullopt;
    const auto type = fields.size() >= 7 ? ParseInt(fields[4]) : std::nullopt;
    if (!parent || !type) {
        Refuse("malformed report request");
        return;
    }
    ReportMessageSettings settings;
    settings.applicationName = fields[2];
    settings.codeText = fields[3];
    settings.dialogType = *type;
    settings.hasSolution = fields[5] != "0" && !fields[5].empty();
    settings.helpFilePath = fields[6];
    ReportMessageDialog dialog(settings);
    // Texts kept from a dialog left with "View report." are put back, so the report dialog shown
    // after viewing starts with them.
    dialog.RestoreTypedTexts(typedAdditional_, typedEmail_);
    Present(&dialog, *parent);
    const int result = dialog.Run();
    if (stopping_) {
        return;
    }
    // Typed texts are kept only when the dialog ended with view-report; sending or not sending
    // clears them, so the next report starts empty. The answer carries the result number and the
    // texts the dialog took.
    const bool viewing = result == ReportMessageDialog::kResultViewReport;
    typedAdditional_ = viewing ? dialog.TypedAdditionalText() : std::string();
    typedEmail_ = viewing ? dialog.TypedEmailText() : std::string();
    Answer({std::string(protocol::kReport), std::to_string(result), dialog.AdditionalText(),
            dialog.EmailText()});
}

// Fields after the third come in pairs, each pair making one report file. For example, 7 fields
// give two files from fields 3–4 and 5–6, while 6 fields leave an odd tail and are refused. The
// answer is "1" however the dialog was closed.
void RequestServer::HandleDetails(const Fields& fields) {
    const auto parent = fields.size() >= 3 ? protocol::ParseNumber(fields[1]) : std::nullopt;
    if (!parent || (fields.size() - 3) % 2 != 0) {
        Refuse("malformed details request");
        return;
    }
    std::vector<ReportFile> files;
    for (std::size_t i = 3; i + 1 < fields.size(); i += 2) {
        files.push_back({fields[i], fields[i + 1]});
    }
    DetailsDialog dialog(fields[2], std::move(files));
    Present(&dialog, *parent);
    dialog.exec();
    if (stopping_) {
        return;
    }
    Answer({std::string(protocol::kDetails), "1"});
}

// Fields are the verb, host window, title, message text and report type; the answer is the number
// the dialog's Run returns.
void RequestServer::HandleResponse(const Fields& fields) {
    const auto parent = fields.size() >= 5 ? protocol::ParseNumber(fields[1]) : std::nullopt;
    const auto type = fields.size() >= 5 ? ParseInt(fields[4]) : std::nullopt;
    if (!parent || !type) {
        Refuse("malformed response request");
        return;
    }
    ResponseDialog dialog(fields[2], fields[3], *type);
    Present(&dialog, *parent);
    const int result = dialog.Run();
    if (stopping_) {
        return;
    }
    Answer({std::string(protocol::kResponse), std::to_string(result)});
}

// Answers cancel when the dialog was not accepted, otherwise OK with the user name and password.
void RequestServer::HandleProxy(const Fields& fields) {
    const auto parent = fields.size() >= 3 ? protocol::ParseNumber(fields[1]) : std::nullopt;
    if (!parent) {
        Refuse("malformed proxy request");
        return;
    }
    ProxyCredentialsDialog dialog(fields[2]);
    Present(&dialog, *parent);
    const bool accepted = dialog.Run();
    if (stopping_) {
        return;
    }
    if (!accepted) {
        Answer({std::string(protocol::kProxy), std::string(protocol::kCancel)});
        return;
    }
    Answer({std::string(protocol::kProxy), std::string(protocol::kOk), dialog.UserName(),
            dialog.Password()});
}

// One progress dialog is kept across opens: a repeated open only resets the range and raises it,
// and the host window given first stays its parent. Cancel raises the shared flag when one was set
// and sends a cancelled line that answers no request.
void RequestServer::HandleProgressOpen(const Fields& fields) {
    const auto parent = fields.size() >= 3 ? protocol::ParseNumber(fields[1]) : std::nullopt;
    const auto range = fields.size() >= 3 ? protocol::ParseNumber(fields[2]) : std::nullopt;
    if (!parent || !range) {
        Refuse("malformed progress request");
        return;
    }
    if (!progress_) {
        progress_ = std::make_unique<ProgressDialog>();
        connect(progress_.get(), &ProgressDialog::cancelRequested, this, [this] {
            if (cancelFlag_ != nullptr) {
                cancelFlag_->Raise();
            }
            Answer({std::string(protocol::kCancelled)});
        });
        Present(progress_.get(), *parent);
    }
    progress_->SetRange(*range);
    progress_->show();
    progress_->raise();
    Answer({std::string(protocol::kProgressOpen), std::string(protocol::kOk)});
}

void RequestServer::HandleProgressPos(const Fields& fields) {
    // Positions get no answer, so a bad one is only noted.
    const auto position = fields.size() >= 2 ? protocol::ParseNumber(fields[1]) : std::nullopt;
    if (!position) {
        qWarning("nvsenderror-dialogs: malformed progress position");
        return;
    }
    // A position that arrives before any open, or after a close, is dropped.
    if (progress_) {
        progress_->SetPos(*position);
    }
}

// Destroying the dialog closes it; a close with no dialog open still answers OK.
void RequestServer::HandleProgressClose() {
    progress_.reset();
    Answer({std::string(protocol::kProgressClose), std::string(protocol::kOk)});
}

// Only untitled windows get the product name, so a title the dialog set itself wins.
void RequestServer::Present(QWidget* window, std::uint64_t hostWindow) const {
    if (window->windowTitle().isEmpty() && !productName_.empty()) {
        window->setWindowTitle(TextFromBytes(productName_));
    }
    AttachToHostWindow(window, hostWindow);
}

// Writes the whole encoded line, retrying partial writes and EINTR; any other failure, or a
// zero-byte write, drops the rest of the line.
void RequestServer::Answer(const Fields& fields) {
    const std::string line = protocol::EncodeLine(fields);
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(outputFd_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // the library is gone; the closed input ends the program
        }
        written += static_cast<std::size_t>(n);
    }
}

void RequestServer::Refuse(std::string_view reason) {
    Answer({std::string(protocol::kError), std::string(reason)});
}

// Runs at most once, although both the end of input and an overlong line call it. It stops
// reading, closes the progress dialog and rejects each visible top-level dialog, so nested exec
// loops return and handlers see stopping_ and skip their answers. The quit is immediate only when
// no request is running; otherwise ProcessQueue issues it.
void RequestServer::Shutdown() {
    if (stopping_) {
        return;
    }
    stopping_ = true;
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
    }
    progress_.reset();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog != nullptr && dialog->isVisible()) {
            dialog->done(QDialog::Rejected);
        }
    }
    if (!busy_) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
}

}  // namespace nvse::dialogs
