/*
 * Shows an error report's message beside an icon, with boxes for the steps taken and an e-mail
 * address, a view-report link, a help link and two buttons. Title, message, captions and icon come
 * from ReportDialogTextsFor, chosen by the settings. Run waits in exec and returns result_:
 * kResultSend from the first button, with the typed texts captured at that moment, or
 * kResultViewReport from the report link; the second button and Escape reject without setting it.
 * F1 and the help link open the help file in the background and tell the user if that fails.
 */
#include "report_message_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "background_open.h"
#include "dialog_style.h"
#include "dialog_texts.h"
#include "hyperlink_label.h"
#include "message_box.h"
#include "protocol.h"
#include "web_address.h"

namespace nvse::dialogs {

namespace {

// A low surrogate that follows a high one belongs to the same code point and is not counted again:
// "a" followed by an emoji is three UTF-16 units but two code points.
int CodePointCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
            ++count;
        }
    }
    return count;
}

// The index in text that lies count code points before end.
qsizetype StepBackCodePoints(const QString& text, qsizetype end, int count) {
    // Each step goes back one unit, and one more when it lands on the low half of a pair, so a
    // pair is never split; the index stops at 0 when fewer than count code points lie before end.
    // For "ab" and an emoji, end 4 and count 1 give index 2.
    qsizetype index = end;
    while (count > 0 && index > 0) {
        --index;
        if (text.at(index).isLowSurrogate() && index > 0 && text.at(index - 1).isHighSurrogate()) {
            --index;
        }
        --count;
    }
    return index;
}

// The key sentence: bold in the dialog's own font, wrapped at the box's width and exactly as
// tall as its lines, so that it never scrolls and never loses a line. (A read-only text box of
// fixed size turned its scroll bar on and off instead: with some sentences each change of the
// bar rewrapped the text so that the other state was needed, and the box relayouted for ever.)
QLabel* MessageLabel(const QString& text, const DialogUnits& units, QWidget* parent) {
    auto* label = PlainLabel(text, parent);
    label->setObjectName(QStringLiteral("messageText"));
    label->setFont(MessageFont(parent->font()));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int width = units.X(251);
    label->setFixedWidth(width);
    // The wrapped height at the fixed width, but at least 25 dialog units; with the dialog's
    // fixed-size constraint the dialog grows to show every line.
    label->setMinimumHeight(std::max(units.Y(25), label->heightForWidth(width)));
    return label;
}

}  // namespace

ReportMessageDialog::ReportMessageDialog(const ReportMessageSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("reportMessageDialog"));
    const ReportDialogTexts texts = ReportDialogTextsFor(
        settings_.dialogType, settings_.hasSolution, settings_.applicationName);
    // Set before BuildLayout, which picks the error or the information icon from it.
    stopIcon_ = texts.stopIcon;
    setWindowTitle(TextFromBytes(texts.title));
    BuildLayout(TextFromBytes(texts.message), texts.firstButton, texts.secondButton);
}

void ReportMessageDialog::BuildLayout(const QString& message, const std::string& firstCaption,
                                      const std::string& secondCaption) {
    const DialogUnits units(font());

    auto* icon = PlainLabel(QString(), this);
    icon->setObjectName(QStringLiteral("icon"));
    // A theme icon with a standard fallback; the same image also becomes the window icon.
    const QIcon look =
        stopIcon_ ? ThemeIcon(QStringLiteral("dialog-error"), QStyle::SP_MessageBoxCritical, this)
                  : ThemeIcon(QStringLiteral("dialog-information"),
                              QStyle::SP_MessageBoxInformation, this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(look.pixmap(side, side));
    setWindowIcon(look);
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setMinimumSize(units.Size(21, 20));

    auto* content = new QVBoxLayout;
    content->setSpacing(units.Y(3));
    content->addWidget(MessageLabel(message, units, this));
    content->addSpacing(units.Y(3));

    auto* stepsPrompt = PlainLabel(TextFromBytes(kStepsPrompt), this);
    stepsPrompt->setObjectName(QStringLiteral("stepsPrompt"));
    content->addWidget(stepsPrompt);
    additionalEdit_ = new QPlainTextEdit(this);
    additionalEdit_->setObjectName(QStringLiteral("additionalText"));
    // Tab moves focus on instead of inserting a tab character.
    additionalEdit_->setTabChangesFocus(true);
    additionalEdit_->setFixedSize(units.Size(251, 29));
    // Every change, typed or pasted, is checked against the limit.
    connect(additionalEdit_, &QPlainTextEdit::textChanged, this,
            &ReportMessageDialog::LimitAdditionalText);
    content->addWidget(additionalEdit_);

    auto* emailPrompt = PlainLabel(TextFromBytes(kEmailPrompt), this);
    emailPrompt->setObjectName(QStringLiteral("emailPrompt"));
    content->addWidget(emailPrompt);
    emailEdit_ = new QLineEdit(this);
    emailEdit_->setObjectName(QStringLiteral("emailText"));
    emailEdit_->setFixedWidth(units.X(175));
    content->addWidget(emailEdit_, 0, Qt::AlignLeft);

    auto* viewReport = new HyperlinkLabel(TextFromBytes(kViewReport), this);
    viewReport->setObjectName(QStringLiteral("viewReportLink"));
    viewReport->SetUnderline(HyperlinkLabel::kUnderlineAlways);
    // This link never gets an address, so its activation reaches the dialog only as clicked().
    connect(viewReport, &HyperlinkLabel::clicked, this, &ReportMessageDialog::OnViewReport);
    content->addWidget(viewReport, 0, Qt::AlignLeft);
    auto* help = new HyperlinkLabel(TextFromBytes(kLearnMore), this);
    help->setObjectName(QStringLiteral("helpLink"));
    help->SetUnderline(HyperlinkLabel::kUnderlineAlways);
    connect(help, &HyperlinkLabel::clicked, this, &ReportMessageDialog::OpenHelp);
    content->addWidget(help, 0, Qt::AlignLeft);

    auto* codeRow = new QHBoxLayout;
    auto* codeLabel = PlainLabel(TextFromBytes(kCodeLabel), this);
    codeLabel->setObjectName(QStringLiteral("codeLabel"));
    codeLabel->setMinimumWidth(units.X(26));
    // Without a code the caption is hidden; the code text label stays, empty.
    codeLabel->setVisible(!settings_.codeText.empty());
    auto* codeText = PlainLabel(TextFromBytes(settings_.codeText), this);
    codeText->setObjectName(QStringLiteral("codeText"));
    codeRow->addWidget(codeLabel);
    codeRow->addWidget(codeText, 1);
    content->addLayout(codeRow);

    firstButton_ = new QPushButton(TextFromBytes(firstCaption), this);
    firstButton_->setObjectName(QStringLiteral("firstButton"));
    // Return presses the first button. The second is not auto-default, so focus on it does not
    // make Return press it.
    firstButton_->setDefault(true);
    firstButton_->setMinimumSize(units.Size(46, 14));
    secondButton_ = new QPushButton(TextFromBytes(secondCaption), this);
    secondButton_->setObjectName(QStringLiteral("secondButton"));
    secondButton_->setAutoDefault(false);
    secondButton_->setMinimumSize(units.Size(50, 14));
    connect(firstButton_, &QPushButton::clicked, this, &ReportMessageDialog::OnFirstButton);
    // Rejecting leaves result_ as no button slot set it.
    connect(secondButton_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(firstButton_);
    buttons->addWidget(secondButton_);
    content->addLayout(buttons);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(units.X(3), units.Y(6), units.X(6), units.Y(7));
    layout->setHorizontalSpacing(units.X(5));
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addLayout(content, 0, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    firstButton_->setFocus();
}

int ReportMessageDialog::Run() {
    // exec's own result is ignored; result_ tells which way the dialog was left.
    exec();
    return result_;
}

std::string ReportMessageDialog::TypedAdditionalText() const {
    return BytesFromText(additionalEdit_->toPlainText());
}

std::string ReportMessageDialog::TypedEmailText() const {
    return BytesFromText(emailEdit_->text());
}

void ReportMessageDialog::RestoreTypedTexts(const std::string& additional,
                                            const std::string& email) {
    additionalEdit_->setPlainText(TextFromBytes(additional));
    // The cursor goes to the end, so further typing appends, and the limit cuts what is typed
    // after the restored text.
    additionalEdit_->moveCursor(QTextCursor::End);
    emailEdit_->setText(TextFromBytes(email));
}

void ReportMessageDialog::OpenHelp() {
    // The path is copied into the task, which then holds its own string.
    const std::string path = settings_.helpFilePath;
    OpenInBackground(
        this, [path] { return OpenHelpFile(path); },
        [this](bool opened) {
            if (!opened) {
                // Given this dialog as parent, the notice takes its title.
                ShowNotice(this, kHelpFileNotFound);
            }
            emit helpFinished(opened);
        });
}

void ReportMessageDialog::keyPressEvent(QKeyEvent* event) {
    // F1 is handled before QDialog's keys; every other key goes on to QDialog, which handles
    // Escape and Return.
    if (event->key() == Qt::Key_F1) {
        OpenHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReportMessageDialog::OnFirstButton() {
    result_ = kResultSend;
    // The texts are captured before accept, so they are stored by the time Run returns.
    additionalText_ = TypedAdditionalText();
    emailText_ = TypedEmailText();
    accept();
}

void ReportMessageDialog::OnViewReport() {
    result_ = kResultViewReport;
    accept();
}

// Keeps the additional text within its limit: what goes past it is dropped from the text just
// inserted (before the cursor), the way an edit box with a text limit refuses it.
void ReportMessageDialog::LimitAdditionalText() {
    // Removing text below emits textChanged again; this guard keeps that nested call from trimming
    // a second time.
    if (limiting_) {
        return;
    }
    const QString text = additionalEdit_->toPlainText();
    // For example, a paste that leaves the text 3 code points over the limit gives an excess of 3.
    const int excess = CodePointCount(text) - kAdditionalTextLimit;
    if (excess <= 0) {
        return;
    }
    limiting_ = true;
    QTextCursor cursor = additionalEdit_->textCursor();
    qsizetype end = cursor.position();
    // Normally the excess is cut from just before the cursor, which is the end of what was just
    // inserted.
    qsizetype start = StepBackCodePoints(text, end, excess);
    // When fewer than excess code points lie before the cursor, the cut comes from the end of the
    // text instead: with the cursor at 1 and an excess of 3, the last 3 code points go.
    if (CodePointCount(text.left(end)) < excess) {
        end = text.size();
        start = StepBackCodePoints(text, end, excess);
    }
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The trimmed cursor is set back, so the caret stays where the cut was made.
    additionalEdit_->setTextCursor(cursor);
    limiting_ = false;
}

}  // namespace nvse::dialogs
