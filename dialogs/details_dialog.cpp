/*
 * Builds the report-files dialog. BuildLayout creates the list, the name and description fields,
 * the preview and the close button, all sized in dialog units of the dialog's font. FillList then
 * adds one row per file and selects the first. Selection drives the lower half: currentItemChanged
 * calls ShowFile with the row's index into files_, so rows and files_ must share their order. A
 * double click hands the path, or a dump's folder, to OpenInBackground and reports the result
 * through openFinished.
 */
#include "details_dialog.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "background_open.h"
#include "dialog_style.h"
#include "dialog_texts.h"
#include "elided_label.h"
#include "file_preview.h"
#include "protocol.h"
#include "web_address.h"

namespace nvse::dialogs {

namespace {

// Column indices within each row; kColumnCount sizes the width table and is the column count
// FillList sets.
enum Column { kName, kLocation, kType, kSize, kColumnCount };
// Widths in pixels, not dialog units, for Name, Location, Type and Size in that order.
constexpr int kColumnWidths[kColumnCount] = {114, 150, 100, 100};

// The report's memory dump: the shared MIME database knows ".dmp" only as a packet capture.
bool IsMemoryDump(const QFileInfo& info) {
    return info.suffix().compare(QStringLiteral("dmp"), Qt::CaseInsensitive) == 0;
}

// Example: report.DMP gets "Memory dump" because the suffix test ignores case; any other name gets
// the MIME database's description of the type its extension matches.
QString FileTypeName(const QFileInfo& info) {
    if (IsMemoryDump(info)) {
        return QStringLiteral("Memory dump");
    }
    // Static, so the database is built once and shared by every call.
    static const QMimeDatabase database;
    // The type comes from the name, as for any file of that kind, not from its contents.
    return database.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
}

QIcon FileIcon(const QFileIconProvider& icons, const QFileInfo& info) {
    // A dump uses the theme's core-file icon, or the generic file icon when the theme lacks one.
    if (IsMemoryDump(info)) {
        return QIcon::fromTheme(QStringLiteral("application-x-core"),
                                icons.icon(QFileIconProvider::File));
    }
    return icons.icon(info);
}

}  // namespace

DetailsDialog::DetailsDialog(const std::string& title, std::vector<ReportFile> files,
                             QWidget* parent)
    : QDialog(parent), files_(std::move(files)) {
    setObjectName(QStringLiteral("detailsDialog"));
    // An empty title falls back to the default details title.
    setWindowTitle(TextFromBytes(title.empty() ? kDetailsTitle : title));
    // BuildLayout must run first: FillList fills list_, and its setCurrentItem relies on the
    // currentItemChanged connection made there to show the first file.
    BuildLayout();
    FillList();
}

void DetailsDialog::BuildLayout() {
    const DialogUnits units(font());

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("fileList"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    list_->setFixedSize(units.Size(311, 68));
    // No columns and no header until FillList finds files, so an empty report shows a blank list.
    list_->setColumnCount(0);
    list_->setHeaderHidden(true);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &DetailsDialog::OnDoubleClick);
    // A row's position in the list is its index in files_, because FillList adds rows in files_
    // order and nothing reorders them.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current != nullptr) {
            ShowFile(list_->indexOfTopLevelItem(current));
        }
    });

    // The dialog keeps its size whatever file is selected: the path ends in an ellipsis when it
    // is too long (the whole of it in the tooltip), the description has its two lines.
    nameText_ = new ElidedLabel(QString(), this);
    nameText_->setObjectName(QStringLiteral("nameText"));
    nameText_->setFixedWidth(units.X(253));
    descriptionText_ = PlainLabel(QString(), this);
    descriptionText_->setObjectName(QStringLiteral("descriptionText"));
    descriptionText_->setWordWrap(true);
    // A fixed height of 21 vertical units leaves room for two lines; a longer description is cut,
    // and the tooltip set in ShowFile carries the text.
    descriptionText_->setFixedSize(units.Size(253, 21));
    descriptionText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* fields = new QGridLayout;
    fields->setColumnMinimumWidth(0, units.X(50));
    fields->addWidget(PlainLabel(TextFromBytes(kNameLabel), this), 0, 0, Qt::AlignTop);
    fields->addWidget(nameText_, 0, 1, Qt::AlignTop);
    fields->addWidget(PlainLabel(TextFromBytes(kDescriptionLabel), this), 1, 0, Qt::AlignTop);
    fields->addWidget(descriptionText_, 1, 1);

    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setReadOnly(true);
    // The preview has a fixed white background and black text, whatever the theme's colours.
    QPalette colours = preview_->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    preview_->setPalette(colours);
    preview_->setFixedSize(units.Size(310, 124));

    auto* close = new QPushButton(TextFromBytes(kCloseButton), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    close->setMinimumSize(units.Size(57, 15));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(units.X(3), units.Y(3), units.X(3), units.Y(4));
    layout->setSpacing(units.Y(4));
    layout->addWidget(list_);
    layout->addLayout(fields);
    layout->addWidget(preview_);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DetailsDialog::FillList() {
    if (files_.empty()) {
        return;  // no columns either
    }
    list_->setHeaderHidden(false);
    list_->header()->setStretchLastSection(false);
    list_->setColumnCount(kColumnCount);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Location"),
                            QStringLiteral("Type"), QStringLiteral("Size")});
    // The Size header is right-aligned like each row's size, so the digits line up under it.
    list_->headerItem()->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    for (int column = 0; column < kColumnCount; ++column) {
        list_->setColumnWidth(column, kColumnWidths[column]);
    }
    const QFileIconProvider icons;
    for (const ReportFile& file : files_) {
        const QString path = TextFromBytes(file.path);
        const QFileInfo info(path);
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kName, info.fileName());
        item->setIcon(kName, FileIcon(icons, info));
        item->setText(kLocation, path);
        item->setText(kType, FileTypeName(info));
        // The size in bytes is read once, when the dialog is built.
        item->setText(kSize, QString::number(info.size()));
        item->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Selecting row 0 emits currentItemChanged, which fills the name, description and preview for
    // the first file.
    list_->setCurrentItem(list_->topLevelItem(0));
}

void DetailsDialog::ShowFile(int index) {
    // ShowFile is public, so the index is checked against files_; an out-of-range index leaves the
    // fields as they were.
    if (index < 0 || static_cast<std::size_t>(index) >= files_.size()) {
        return;
    }
    const ReportFile& file = files_[static_cast<std::size_t>(index)];
    nameText_->SetFullText(TextFromBytes(file.path));
    const QString description = TextFromBytes(file.description);
    descriptionText_->setText(description);
    // An empty description clears the tooltip instead of leaving one from an earlier file.
    descriptionText_->setToolTip(description.isEmpty() ? QString() : LiteralToolTip(description));
    // fromLatin1 turns every byte of the preview into one character, so no byte sequence can fail
    // to decode.
    preview_->setPlainText(QString::fromLatin1(BuildFilePreview(file.path)));
}

QString DetailsDialog::PreviewText() const {
    return preview_->toPlainText();
}

void DetailsDialog::OnDoubleClick(QTreeWidgetItem* item) {
    const int index = list_->indexOfTopLevelItem(item);
    // A null item or one not at top level gives -1 and is ignored.
    if (index < 0) {
        return;
    }
    // A memory dump is for the tools of a developer, not for whatever the desktop would pick
    // for ".dmp" (a packet viewer): its folder is shown instead.
    const std::string& path = files_[static_cast<std::size_t>(index)].path;
    const QFileInfo info(TextFromBytes(path));
    // Example: /tmp/r/crash.dmp opens the folder /tmp/r; any other file is opened by its own path.
    const std::string target = IsMemoryDump(info) ? BytesFromText(info.absolutePath()) : path;
    // target is captured by value because the open runs on another thread after this method
    // returns; done runs on the dialog's thread.
    OpenInBackground(
        this, [target] { return OpenReportFile(target); },
        [this](bool opened) { emit openFinished(opened); });
}

}  // namespace nvse::dialogs
