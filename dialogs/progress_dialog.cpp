/*
 * Shows upload progress on a bar whose int range is reached by shifting the 64-bit positions
 * right. A single-shot timer lets the bar be painted at most once per frame, keeping only the
 * latest position in the meantime. Cancel, Escape and the close box all end in OnCancel, which
 * signals only once.
 */
#include "progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "dialog_style.h"
#include "dialog_texts.h"
#include "protocol.h"

namespace nvse::dialogs {

namespace {

// The shortest time between two paints of the bar (about 60 per second).
constexpr int kFrameMs = 16;

}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("progressDialog"));
    setWindowTitle(TextFromBytes(kProgressTitle));
    setModal(false);
    const DialogUnits units(font());

    auto* label = PlainLabel(TextFromBytes(kProgressLabel), this);
    label->setMinimumWidth(units.X(38));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setTextVisible(false);
    bar_->setFixedSize(units.Size(172, 13));
    // A 0..0 range makes a busy indicator; SetRange below replaces it before the dialog is shown.
    bar_->setRange(0, 0);
    bar_->setValue(0);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(label);
    barRow->addWidget(bar_);

    auto* cancel = new QPushButton(TextFromBytes(kCancelButton), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumSize(units.Size(50, 14));
    connect(cancel, &QPushButton::clicked, this, &ProgressDialog::OnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(units.X(18), units.Y(13), units.X(27), units.Y(10));
    layout->setSpacing(units.Y(10));
    layout->addLayout(barRow);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    frame_ = new QTimer(this);
    frame_->setSingleShot(true);
    frame_->setInterval(kFrameMs);
    connect(frame_, &QTimer::timeout, this, &ProgressDialog::OnFrameEnd);
    // Sets shift_, range_ and the bar consistently: an empty bar, not a busy indicator.
    SetRange(0);
}

void ProgressDialog::SetRange(std::uint64_t range) {
    range_ = range;
    shift_ = 0;
    // The smallest shift that brings the range within INT_MAX: for a range of 2^32, one shift
    // gives 2^31, still above INT_MAX, and two give 2^30, so shift_ is 2.
    while ((range >> shift_) > static_cast<std::uint64_t>(INT_MAX)) {
        ++shift_;
    }
    // A range of 0 would make the bar a busy indicator; it shows an empty bar instead.
    bar_->setRange(0, range == 0 ? 1 : static_cast<int>(range >> shift_));
    // A new range drops any pending position and stops the timer, so a value on the old scale is
    // never painted.
    pendingValue_ = -1;
    frame_->stop();
    bar_->setValue(0);
}

bool ProgressDialog::SetPos(std::uint64_t position) {
    // A position equal to the range is accepted; shifted the same way, it equals the bar's
    // maximum.
    if (position > range_) {
        return false;
    }
    ++updates_;
    const int value = static_cast<int>(position >> shift_);
    if (frame_->isActive()) {
        // Only the latest position waits; an earlier pending one is overwritten.
        pendingValue_ = value;
        return true;
    }
    ShowValue(value);
    return true;
}

void ProgressDialog::ShowValue(int value) {
    pendingValue_ = -1;
    bar_->setValue(value);
    // Each paint restarts the frame, so any position arriving within the next 16 ms waits for its
    // end.
    frame_->start();
}

void ProgressDialog::OnFrameEnd() {
    // A frame that ends with nothing pending does nothing, so the next SetPos paints at once.
    if (pendingValue_ >= 0) {
        ShowValue(pendingValue_);
    }
}

void ProgressDialog::reject() {
    // Escape and the close box land here; the dialog is not closed, only cancel is requested.
    OnCancel();
}

void ProgressDialog::OnCancel() {
    // A second cancel, by button or by key, is ignored, so cancelRequested fires once per dialog.
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    emit cancelRequested();
}

}  // namespace nvse::dialogs
