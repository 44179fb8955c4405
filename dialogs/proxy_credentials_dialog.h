// Asks for the user name and password of a proxy that refused a request for want of them.
#ifndef NVSE_DIALOGS_PROXY_CREDENTIALS_DIALOG_H_
#define NVSE_DIALOGS_PROXY_CREDENTIALS_DIALOG_H_

#include <QDialog>
#include <string>

class QLineEdit;

namespace nvse::dialogs {

class ProxyCredentialsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ProxyCredentialsDialog(const std::string& proxyName, QWidget* parent = nullptr);

    // True when the user chose OK.
    bool Run();
    std::string UserName() const;
    std::string Password() const;

  private:
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
};

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_PROXY_CREDENTIALS_DIALOG_H_
