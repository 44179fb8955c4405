// Reads the library's requests from the program's input, shows the dialogs they ask for and
// writes the answers (the protocol of platform/dialog_protocol.h). Requests are handled one at a
// time in the order they come; while a modal dialog is open, later requests wait for it. When
// the input closes, open dialogs are dismissed without an answer and the program ends.
#ifndef NVSE_DIALOGS_REQUEST_SERVER_H_
#define NVSE_DIALOGS_REQUEST_SERVER_H_

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;
class QWidget;

namespace nvse::common {
class SharedFlag;
}

namespace nvse::dialogs {

class ProgressDialog;

class RequestServer : public QObject {
    Q_OBJECT

  public:
    RequestServer(int inputFd, int outputFd, QObject* parent = nullptr);
    ~RequestServer() override;

    // Announces that the program is ready and starts reading requests.
    void Start();
    // The flag shared with the library that Cancel in the progress dialog raises (optional).
    void SetCancelFlag(common::SharedFlag* flag) { cancelFlag_ = flag; }
    // The host product's name: the title of every window that comes without one.
    void SetProductName(std::string name) { productName_ = std::move(name); }

  private:
    using Fields = std::vector<std::string>;

    void OnReadable();
    void ProcessQueue();
    void Handle(const Fields& fields);
    void HandleMessage(const Fields& fields);
    void HandleReport(const Fields& fields);
    void HandleDetails(const Fields& fields);
    void HandleResponse(const Fields& fields);
    void HandleProxy(const Fields& fields);
    void HandleProgressOpen(const Fields& fields);
    void HandleProgressPos(const Fields& fields);
    void HandleProgressClose();
    // Titles a window that has no title with the product's name and makes it a transient
    // child of the host's window.
    void Present(QWidget* window, std::uint64_t hostWindow) const;
    void Answer(const Fields& fields);
    void Refuse(std::string_view reason);
    void Shutdown();

    int inputFd_;
    int outputFd_;
    QSocketNotifier* notifier_ = nullptr;
    std::string buffer_;
    std::deque<std::string> lines_;
    bool busy_ = false;
    bool stopping_ = false;
    std::unique_ptr<ProgressDialog> progress_;
    // What the user typed into a report dialog left with "View report.": the next report dialog
    // starts with it.
    std::string typedAdditional_;
    std::string typedEmail_;
    common::SharedFlag* cancelFlag_ = nullptr;
    std::string productName_;
};

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_REQUEST_SERVER_H_
