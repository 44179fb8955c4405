#include "message_box.h"

#include <QPushButton>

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
