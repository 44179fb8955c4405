/*
 * Builds a fixed-size form with a prompt naming the proxy, a user name field and a masked password
 * field. Run shows it modally and waits for OK or Cancel; UserName and Password then read the
 * fields back as UTF-8 bytes.
 */
#include "proxy_credentials_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_style.h"
#include "dialog_texts.h"
#include "protocol.h"

namespace nvse::dialogs {

ProxyCredentialsDialog::ProxyCredentialsDialog(const std::string& proxyName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("proxyDialog"));
    setWindowTitle(TextFromBytes(kProxyTitle));
    const DialogUnits units(font());

    // The prompt is filled with the proxy name while both are still bytes, and only then
    // converted, so malformed UTF-8 shows as replacement characters.
    auto* prompt = PlainLabel(TextFromBytes(FillName(kProxyPrompt, proxyName)), this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);

    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("userName"));
    user_->setMinimumWidth(units.X(150));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    // Password echo mode hides what is typed.
    password_->setEchoMode(QLineEdit::Password);
    auto* userLabel = PlainLabel(TextFromBytes(kProxyUserLabel), this);
    // A buddy ties each label to its field, so a mnemonic in the label moves focus to that field.
    userLabel->setBuddy(user_);
    auto* passwordLabel = PlainLabel(TextFromBytes(kProxyPasswordLabel), this);
    passwordLabel->setBuddy(password_);
    auto* fields = new QFormLayout;
    fields->addRow(userLabel, user_);
    fields->addRow(passwordLabel, password_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    // OK accepts and Cancel rejects, which is what Run turns into true or false.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(units.X(7), units.Y(7), units.X(7), units.Y(7));
    layout->addWidget(prompt);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Typing starts in the user name field.
    user_->setFocus();
}

bool ProxyCredentialsDialog::Run() {
    return exec() == QDialog::Accepted;
}

std::string ProxyCredentialsDialog::UserName() const {
    // The fields are read when called, so they still hold what was typed after Run has returned,
    // whichever button closed the dialog.
    return BytesFromText(user_->text());
}

std::string ProxyCredentialsDialog::Password() const {
    return BytesFromText(password_->text());
}

}  // namespace nvse::dialogs
