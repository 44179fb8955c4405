/*
 * Computes the dialog-unit bases from a font and supplies the shared fonts, theme icons and plain
 * labels that the dialogs are built with.
 */
#include "dialog_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>

namespace nvse::dialogs {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded the way dialog templates do it.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Example: if the 52 letters measure 364 pixels, 364 / 26 = 14, plus 1 is 15, halved is 7,
    // which is the average of 7 rounded half up; both bases stay at least 1, so units never
    // collapse to zero.
    baseX_ = std::max(1, (letters / 26 + 1) / 2);
    baseY_ = std::max(1, metrics.height());
}

QFont DesktopFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont MessageFont(const QFont& dialogFont) {
    QFont font = dialogFont;
    font.setBold(true);
    return font;
}

QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap builtIn, const QWidget* widget) {
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The style's built-in icon is computed every time, because it is passed as the fallback
    // argument.
    return QIcon::fromTheme(name, style->standardIcon(builtIn, nullptr, widget));
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // NoTextInteraction keeps the text from being selected or followed as a link.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(text);
    return label;
}

}  // namespace nvse::dialogs
