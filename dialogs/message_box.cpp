#include "message_box.h"

#include <QPushButton>

#include "protocol.h"

namespace nvse::dialogs {

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& title,
                                            const QString& text, QMessageBox::Icon icon,
                                            bool yesNo) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName(QStringLiteral("messageBox"));
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setIcon(icon);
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
    auto box = MakeMessageBox(parent, title, TextFromBytes(text), QMessageBox::NoIcon, false);
    box->exec();
}

}  // namespace nvse::dialogs
