/*
 * Builds the dialog that shows a server's answer text, cut to a character limit, and turns a web
 * address found in that text into a link under a prompt. Run either shows the dialog modally or,
 * when the whole text is the address, opens the address in the background while a local event loop
 * waits, without showing the dialog. reject and closeEvent do nothing, so Escape and the close box
 * leave the dialog open; OK and a link click go through OnClose, which sets result 1 and accepts.
 */
#include "response_dialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "background_open.h"
#include "dialog_style.h"
#include "dialog_texts.h"
#include "hyperlink_label.h"
#include "message_box.h"
#include "protocol.h"
#include "web_address.h"

namespace nvse::dialogs {

namespace {

// Counts characters, not UTF-16 units: a surrogate pair advances two units but counts once, so the
// cut never splits a pair. For example, with a limit of 3, "a😀bc" keeps "a😀b", which is 4 units.
QString LimitedText(const std::string& bytes) {
    const QString text = TextFromBytes(bytes);
    qsizetype index = 0;
    int count = 0;
    while (index < text.size() && count < kResponseTextLimit) {
        index += text.at(index).isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
        ++count;
    }
    return text.left(index);
}

}  // namespace

ResponseDialog::ResponseDialog(const std::string& title, const std::string& messageText,
                               int reportType, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("responseDialog"));
    setWindowTitle(TextFromBytes(title));
    const DialogUnits units(font());

    message_ = new QPlainTextEdit(this);
    message_->setObjectName(QStringLiteral("messageText"));
    message_->setReadOnly(true);
    message_->setPlainText(LimitedText(messageText));
    message_->setFixedSize(units.Size(264, 70));

    auto* prompt = PlainLabel(TextFromBytes(kVisitPrompt), this);
    prompt->setObjectName(QStringLiteral("linkPrompt"));
    prompt->setVisible(false);

    link_ = new HyperlinkLabel(QString(), this);
    link_->setObjectName(QStringLiteral("link"));
    link_->setVisible(false);
    link_->setMaximumWidth(units.X(259));
    connect(link_, &HyperlinkLabel::clicked, this, &ResponseDialog::OnClose);

    auto* ok = new QPushButton(TextFromBytes(kOkButton), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    ok->setMinimumSize(units.Size(50, 14));
    connect(ok, &QPushButton::clicked, this, &ResponseDialog::OnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(units.X(14), units.Y(14), units.X(13), units.Y(10));
    layout->setSpacing(units.Y(4));
    layout->addWidget(message_);
    layout->addWidget(prompt);
    layout->addWidget(link_);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // An empty text skips the search. With no address, the prompt and link stay hidden and Run
    // shows the plain dialog.
    const auto address = messageText.empty() ? std::nullopt : FindWebAddress(messageText);
    if (!address) {
        return;
    }
    prompt->setVisible(true);
    link_->setText(TextFromBytes(*address));
    link_->SetUrl(*address);
    link_->SetLinkKind(reportType);
    link_->setVisible(true);
    // The address opens at once only when it equals the byte text exactly; any surrounding text,
    // even a space, keeps the dialog.
    autoOpen_ = *address == messageText;
}

// In the auto-open case result_ stays kInitialResult (2), because OnClose never runs. A failed
// open shows a notice before the loop quits.
int ResponseDialog::Run() {
    if (autoOpen_) {
        // Nothing is shown; the program goes on serving while the desktop takes the address.
        QEventLoop waiting;
        const std::string address = link_->Url();
        OpenInBackground(
            this, [address] { return OpenWebAddress(address); },
            [this, &waiting](bool opened) {
                if (!opened) {
                    ShowNotice(this, kCouldNotOpenUrl);
                }
                waiting.quit();
            });
        waiting.exec();
        return result_;
    }
    exec();
    return result_;
}

void ResponseDialog::reject() {}

void ResponseDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void ResponseDialog::OnClose() {
    result_ = kClosedByUser;
    accept();
}

}  // namespace nvse::dialogs
