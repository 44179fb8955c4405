// The server's answer to the user. When the answer carries a web address, a prompt and a link
// to it are shown; an answer that is nothing but the address is opened in the browser at once
// and the dialog ends without waiting. OK, or a link click that reaches the dialog, ends it with
// result 1; Escape and the close box do nothing.
#ifndef NVSE_DIALOGS_RESPONSE_DIALOG_H_
#define NVSE_DIALOGS_RESPONSE_DIALOG_H_

#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace nvse::dialogs {

class HyperlinkLabel;

class ResponseDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kInitialResult = 2;
    static constexpr int kClosedByUser = 1;

    ResponseDialog(const std::string& title, const std::string& messageText, int reportType,
                   QWidget* parent = nullptr);

    // Opens the address at once when it is the whole message; otherwise shows the dialog
    // modally. Returns the result.
    int Run();
    int Result() const { return result_; }
    bool OpensAtOnce() const { return autoOpen_; }
    HyperlinkLabel* Link() const { return link_; }

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnClose();

    HyperlinkLabel* link_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    int result_ = kInitialResult;
    bool autoOpen_ = false;
};

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_RESPONSE_DIALOG_H_
