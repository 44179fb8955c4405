// The question asked before a report leaves the machine: Send or Don't Send. It names the
// problem in a sentence chosen by the dialog type, can show an error code, lets the user add
// what they were doing and an e-mail address, and offers links to view the report and to help.
//
// Results: 1 send (the two texts are taken), 2 don't send (second button, close box, Escape),
// 3 view the report (the texts are not answered; the new dialog shown afterwards gets them back).
#ifndef NVSE_DIALOGS_REPORT_MESSAGE_DIALOG_H_
#define NVSE_DIALOGS_REPORT_MESSAGE_DIALOG_H_

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace nvse::dialogs {

class HyperlinkLabel;

struct ReportMessageSettings {
    std::string applicationName;
    std::string codeText;
    int dialogType = 4;
    bool hasSolution = false;
    std::string helpFilePath;
};

class ReportMessageDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kResultSend = 1;
    static constexpr int kResultDontSend = 2;
    static constexpr int kResultViewReport = 3;

    explicit ReportMessageDialog(const ReportMessageSettings& settings, QWidget* parent = nullptr);

    // Shows the dialog modally and returns the result.
    int Run();
    int Result() const { return result_; }
    // The texts as taken by the first button; empty otherwise.
    const std::string& AdditionalText() const { return additionalText_; }
    const std::string& EmailText() const { return emailText_; }
    bool ShowsStopIcon() const { return stopIcon_; }
    // What is typed in the two boxes right now, whatever the result; and putting such texts back
    // into a fresh dialog (the one shown after "View report.").
    std::string TypedAdditionalText() const;
    std::string TypedEmailText() const;
    void RestoreTypedTexts(const std::string& additional, const std::string& email);

    // Opens the help file without waiting for it; tells the user "Help File not found" when
    // that fails.
    void OpenHelp();

  signals:
    // The verdict on an OpenHelp().
    void helpFinished(bool opened);

  public:
  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildLayout(const QString& message, const std::string& firstCaption,
                     const std::string& secondCaption);
    void OnFirstButton();
    void OnViewReport();
    void LimitAdditionalText();

    ReportMessageSettings settings_;
    int result_ = kResultDontSend;
    std::string additionalText_;
    std::string emailText_;
    bool stopIcon_ = false;
    bool limiting_ = false;

    QPlainTextEdit* additionalEdit_ = nullptr;
    QLineEdit* emailEdit_ = nullptr;
    QPushButton* firstButton_ = nullptr;
    QPushButton* secondButton_ = nullptr;
};

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_REPORT_MESSAGE_DIALOG_H_
