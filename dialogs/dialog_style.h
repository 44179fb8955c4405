// Sizes and fonts shared by the dialogs. Control sizes are given in dialog units, as in a dialog
// template: a horizontal unit is a quarter of the font's average character width, a vertical
// unit an eighth of its height, so that the dialogs keep their proportions with any font.
#ifndef NVSE_DIALOGS_DIALOG_STYLE_H_
#define NVSE_DIALOGS_DIALOG_STYLE_H_

#include <QFont>
#include <QIcon>
#include <QSize>
#include <QStyle>

class QLabel;
class QWidget;

namespace nvse::dialogs {

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    int X(int units) const { return (units * baseX_ + 2) / 4; }
    int Y(int units) const { return (units * baseY_ + 4) / 8; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }

  private:
    int baseX_;
    int baseY_;
};

// The desktop's sans-serif font, for every dialog.
QFont DesktopFont();
// The report message: the dialog's font, bold.
QFont MessageFont(const QFont& dialogFont);

// An icon of the desktop's theme ("dialog-error", "dialog-information", ...), or the style's
// built-in one when the theme has none.
QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap builtIn,
                const QWidget* widget = nullptr);

// A label that shows its text as it is: no markup, no links.
QLabel* PlainLabel(const QString& text, QWidget* parent);

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_DIALOG_STYLE_H_
