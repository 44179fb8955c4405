#include "hyperlink_label.h"

#include <QMouseEvent>

#include "dialog_texts.h"
#include "message_box.h"
#include "protocol.h"
#include "web_address.h"

namespace nvse::dialogs {

namespace {

constexpr int kReportKindError = 2;
constexpr int kReportKindFatalError = 3;

// A tooltip is shown as rich text when it looks like markup; escaping it and marking it as
// rich text makes every address appear exactly as it is written.
QString LiteralToolTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

}  // namespace

HyperlinkLabel::HyperlinkLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    UpdateLook();
}

void HyperlinkLabel::SetUrl(const std::string& url) {
    url_ = url;
    setToolTip(url.empty() ? QString() : LiteralToolTip(TextFromBytes(url)));
}

void HyperlinkLabel::SetUnderline(int mode) {
    underline_ = mode;
    UpdateLook();
}

QColor HyperlinkLabel::TextColour() const {
    if (visited_) {
        return QColor::fromRgb(kVisitedColour);
    }
    return QColor::fromRgb(hovering_ ? kHoverColour : kLinkColour);
}

bool HyperlinkLabel::Open() {
    const bool opened = OpenWebAddress(url_);
    if (!opened) {
        ShowNotice(this, kCouldNotOpenUrl);
    }
    visited_ = true;
    UpdateLook();
    return opened;
}

void HyperlinkLabel::enterEvent(QEnterEvent* event) {
    SetHovering(true);
    QLabel::enterEvent(event);
}

void HyperlinkLabel::leaveEvent(QEvent* event) {
    SetHovering(false);
    QLabel::leaveEvent(event);
}

void HyperlinkLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (!click) {
        return;
    }
    if (url_.empty()) {
        emit clicked();
        return;
    }
    SetHovering(false);
    Open();
    if (linkKind_ == kReportKindError || linkKind_ == kReportKindFatalError) {
        emit clicked();
    }
}

void HyperlinkLabel::SetHovering(bool hovering) {
    if (hovering_ == hovering) {
        return;
    }
    hovering_ = hovering;
    UpdateLook();
}

void HyperlinkLabel::UpdateLook() {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, TextColour());
    setPalette(colours);
    QFont look = font();
    look.setUnderline(underline_ == kUnderlineAlways ||
                      (underline_ == kUnderlineWhileHovered && hovering_));
    setFont(look);
    update();
}

}  // namespace nvse::dialogs
