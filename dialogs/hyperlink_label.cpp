/*
 * Mouse release and key presses meet in Activate, which either emits clicked() for a link without
 * an address or starts an open in the background through StartOpen. Hover and visited state feed
 * UpdateLook, which sets the text colour and underline and repaints. Once an address is set, it
 * replaces the elided-text tooltip.
 */
#include "hyperlink_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "background_open.h"
#include "dialog_texts.h"
#include "message_box.h"
#include "protocol.h"
#include "web_address.h"

namespace nvse::dialogs {

namespace {

// The report kinds whose link both opens the address and passes the click on to the dialog.
constexpr int kReportKindError = 2;
constexpr int kReportKindFatalError = 3;

}  // namespace

HyperlinkLabel::HyperlinkLabel(const QString& text, QWidget* parent) : ElidedLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    UpdateLook();
}

void HyperlinkLabel::SetUrl(const std::string& url) {
    url_ = url;
    UpdateToolTip();
}

void HyperlinkLabel::UpdateToolTip() {
    if (url_.empty()) {
        ElidedLabel::UpdateToolTip();
        return;
    }
    setToolTip(LiteralToolTip(TextFromBytes(url_)));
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

void HyperlinkLabel::Open() {
    StartOpen(false);
}

void HyperlinkLabel::StartOpen(bool reachDialog) {
    // Marked visited before the open starts, so the colour changes at once whatever the verdict.
    visited_ = true;
    UpdateLook();
    // A click that reaches the dialog closes it at once; the verdict may come after the link
    // is gone, and a failure is told in a box of its own, titled as the dialog was.
    const QPointer<HyperlinkLabel> self(this);
    const QString title = window()->windowTitle();
    const std::string address = url_;
    // With reachDialog the application, not the link, is handed over as the context, since the
    // link's dialog may close as soon as clicked() is emitted.
    OpenInBackground(
        reachDialog ? static_cast<QObject*>(qApp) : this,
        [address] { return OpenWebAddress(address); },
        [self, title](bool opened) {
            if (!opened) {
                ShowNotice(self != nullptr ? self->window() : nullptr, title, kCouldNotOpenUrl);
            }
            if (self != nullptr) {
                emit self->openFinished(opened);
            }
        });
    if (reachDialog) {
        // Emitted only after the open has been started.
        emit clicked();
    }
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
    // Only a left press arms a click; the release decides whether it counts.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs an armed left press and a left release inside the label, so a press dragged
    // out of the label before release does nothing.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) {
        Activate();
    }
}

void HyperlinkLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        event->accept();
        Activate();
        return;
    }
    ElidedLabel::keyPressEvent(event);
}

void HyperlinkLabel::paintEvent(QPaintEvent* event) {
    ElidedLabel::paintEvent(event);
    // The focus frame is drawn only while the label has focus, over the contents rect, so a
    // keyboard user sees which link Tab reached.
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = contentsRect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

void HyperlinkLabel::Activate() {
    // A link without an address, such as the dialog's own view-report link, only signals the
    // dialog.
    if (url_.empty()) {
        emit clicked();
        return;
    }
    // Hovering is cleared first, so a link in kUnderlineWhileHovered mode drops its underline when
    // it is activated.
    SetHovering(false);
    StartOpen(linkKind_ == kReportKindError || linkKind_ == kReportKindFatalError);
}

void HyperlinkLabel::SetHovering(bool hovering) {
    // No change means no repaint, so repeated enter or leave events cost nothing.
    if (hovering_ == hovering) {
        return;
    }
    hovering_ = hovering;
    UpdateLook();
}

void HyperlinkLabel::UpdateLook() {
    QPalette colours = palette();
    // WindowText is the role the label paints its text with, so this colour is the one painted.
    colours.setColor(QPalette::WindowText, TextColour());
    setPalette(colours);
    QFont look = font();
    // Underlined in kUnderlineAlways; in kUnderlineWhileHovered only while hovering_; in any other
    // mode never.
    look.setUnderline(underline_ == kUnderlineAlways ||
                      (underline_ == kUnderlineWhileHovered && hovering_));
    setFont(look);
    update();
}

}  // namespace nvse::dialogs
