// The files of a report: one row per file (name, location, type, size) with its icon, and below
// the list the selected file's path, its description and a preview of its bytes. A double click
// opens a file with the desktop's opener (a memory dump: its folder).
#ifndef NVSE_DIALOGS_DETAILS_DIALOG_H_
#define NVSE_DIALOGS_DETAILS_DIALOG_H_

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace nvse::dialogs {

class ElidedLabel;

struct ReportFile {
    std::string path;
    std::string description;
};

class DetailsDialog : public QDialog {
    Q_OBJECT

  public:
    DetailsDialog(const std::string& title, std::vector<ReportFile> files,
                  QWidget* parent = nullptr);

    QTreeWidget* FileList() const { return list_; }
    QString PreviewText() const;
    // Shows file i: its path, description and preview.
    void ShowFile(int index);

  signals:
    // The desktop's verdict on a double click.
    void openFinished(bool opened);

  public:
  private:
    void BuildLayout();
    void FillList();
    void OnDoubleClick(QTreeWidgetItem* item);

    std::vector<ReportFile> files_;
    QTreeWidget* list_ = nullptr;
    ElidedLabel* nameText_ = nullptr;
    QLabel* descriptionText_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
};

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_DETAILS_DIALOG_H_
