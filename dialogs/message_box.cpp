#include "message_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

#include "dialog_style.h"
#include "protocol.h"

namespace nvse::dialogs {

namespace {

struct IconNames {
    QMessageBox::Icon icon;
    const char* themeName;
    QStyle::StandardPixmap builtIn;
};

constexpr IconNames kIconNames[] = {
    {QMessageBox::Critical, "dialog-error", QStyle::SP_MessageBoxCritical},
    {QMessageBox::Warning, "dialog-warning", QStyle::SP_MessageBoxWarning},
    {QMessageBox::Question, "dialog-question", QStyle::SP_MessageBoxQuestion},
    {QMessageBox::Information, "dialog-information", QStyle::SP_MessageBoxInformation},
};

// The box's icon, and its window's, from the desktop's theme when the theme has it.
void ApplyThemeIcon(QMessageBox* box, QMessageBox::Icon icon) {
    for (const IconNames& names : kIconNames) {
        if (names.icon != icon) {
            continue;
        }
        const QString name = QString::fromLatin1(names.themeName);
        box->setWindowIcon(ThemeIcon(name, names.builtIn, box));
        if (QIcon::hasThemeIcon(name)) {
            const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
            box->setIconPixmap(QIcon::fromTheme(name).pixmap(side, side));
        }
        return;
    }
}

// A box is as narrow as its text; a short text ("Com Error") would leave room for only a few
// letters of the title on the title bar. The box gets the width of its title and some room for
// the title bar's buttons.
void KeepTitleVisible(QMessageBox* box, const QString& title) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (grid == nullptr || title.isEmpty()) {
        return;
    }
    const QFontMetrics metrics(box->font());
    const int width = metrics.horizontalAdvance(title) + 8 * metrics.height();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& title,
                                            const QString& text, QMessageBox::Icon icon,
                                            bool yesNo) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName(QStringLiteral("messageBox"));
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setIcon(icon);
    ApplyThemeIcon(box.get(), icon);
    if (yesNo) {
        box->addButton(QMessageBox::Yes)->setObjectName(QStringLiteral("yesButton"));
        QPushButton* no = box->addButton(QMessageBox::No);
        no->setObjectName(QStringLiteral("noButton"));
        box->setEscapeButton(no);
        box->setDefaultButton(QMessageBox::Yes);
    } else {
        QPushButton* ok = box->addButton(QMessageBox::Ok);
        ok->setObjectName(QStringLiteral("okButton"));
        box->setEscapeButton(ok);
        box->setDefaultButton(ok);
    }
    KeepTitleVisible(box.get(), title);  // last: the box lays itself out anew at each change
    return box;
}

void ShowNotice(QWidget* parent, std::string_view text) {
    const QString title = parent != nullptr ? parent->window()->windowTitle() : QString();
    ShowNotice(parent, title, text);
}

void ShowNotice(QWidget* parent, const QString& title, std::string_view text) {
    auto box = MakeMessageBox(parent, title, TextFromBytes(text), QMessageBox::NoIcon, false);
    box->exec();
}

}  // namespace nvse::dialogs
