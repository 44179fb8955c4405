#include "progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

#include "dialog_style.h"
#include "dialog_texts.h"
#include "protocol.h"

namespace nvse::dialogs {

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
    SetRange(0);
}

void ProgressDialog::SetRange(std::uint64_t range) {
    range_ = range;
    shift_ = 0;
    while ((range >> shift_) > static_cast<std::uint64_t>(INT_MAX)) {
        ++shift_;
    }
    // A range of 0 would make the bar a busy indicator; it shows an empty bar instead.
    bar_->setRange(0, range == 0 ? 1 : static_cast<int>(range >> shift_));
    bar_->setValue(0);
}

bool ProgressDialog::SetPos(std::uint64_t position) {
    if (position > range_) {
        return false;
    }
    bar_->setValue(static_cast<int>(position >> shift_));
    ++updates_;
    return true;
}

void ProgressDialog::reject() {
    OnCancel();
}

void ProgressDialog::OnCancel() {
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    emit cancelRequested();
}

}  // namespace nvse::dialogs
