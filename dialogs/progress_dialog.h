// "Sending Data": a modeless dialog with a progress bar and Cancel. Cancel (also the close box
// and Escape) only sets the cancelled flag and tells the server once; the dialog stays until it
// is closed by the library.
#ifndef NVSE_DIALOGS_PROGRESS_DIALOG_H_
#define NVSE_DIALOGS_PROGRESS_DIALOG_H_

#include <QDialog>
#include <cstdint>

class QProgressBar;
class QTimer;

namespace nvse::dialogs {

class ProgressDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    // The bar runs from 0 to range.
    void SetRange(std::uint64_t range);
    // Moves the bar to position; a position above the range is ignored. True when it moved.
    // The bar is painted at once, unless it was painted less than a frame ago: then the latest
    // position waits for the end of that frame, so that a fast upload does not spend its time
    // painting.
    bool SetPos(std::uint64_t position);
    // A position has been taken but is not on the bar yet.
    bool HasPendingPaint() const { return pendingValue_ >= 0; }
    bool IsCancelled() const { return cancelled_; }
    std::uint64_t Range() const { return range_; }
    // Positions taken since the dialog was made.
    int UpdateCount() const { return updates_; }
    QProgressBar* Bar() const { return bar_; }

  signals:
    void cancelRequested();

  public slots:
    void reject() override;

  private:
    void OnCancel();
    void ShowValue(int value);
    void OnFrameEnd();

    QProgressBar* bar_ = nullptr;
    std::uint64_t range_ = 0;
    int shift_ = 0;  // positions are divided by 2^shift_ to fit the bar's int range
    bool cancelled_ = false;
    int updates_ = 0;
    QTimer* frame_ = nullptr;
    int pendingValue_ = -1;
};

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_PROGRESS_DIALOG_H_
