/*
 * Paints the label's text cut to the current contents width with a trailing ellipsis, while text()
 * keeps the whole of it. Each change of text or of size recomputes the tooltip, so the whole text
 * is offered only while the painted text is cut.
 */
#include "elided_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace nvse::dialogs {

// The text is HTML-escaped and wrapped in a paragraph that keeps white space, so angle brackets,
// ampersands and runs of spaces show exactly as written.
QString LiteralToolTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    SetFullText(text);
}

void ElidedLabel::SetFullText(const QString& text) {
    setText(text);
    UpdateToolTip();
}

QString ElidedLabel::ShownText() const {
    // Computed anew at each call from the current font and contents width, so paintEvent and
    // IsElided always agree on what is shown.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// The width a layout gives the label does not depend on the text, so that a dialog keeps its
// size whatever text it shows.
QSize ElidedLabel::sizeHint() const {
    const QSize full = QLabel::sizeHint();
    return {std::min(full.width(), maximumWidth()), full.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for four ellipsis characters, capped by the maximum width: a layout may shrink the
    // label this far, and no further.
    return {std::min(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4, maximumWidth()),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect room = contentsRect();
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

void ElidedLabel::UpdateToolTip() {
    // An empty tooltip clears any earlier one once the whole text fits again.
    setToolTip(IsElided() ? LiteralToolTip(text()) : QString());
}

}  // namespace nvse::dialogs
