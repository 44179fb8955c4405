// Message boxes: the library's notices and questions, and the dialogs' own failure notices.
#ifndef NVSE_DIALOGS_MESSAGE_BOX_H_
#define NVSE_DIALOGS_MESSAGE_BOX_H_

#include <QMessageBox>
#include <memory>
#include <string_view>

namespace nvse::dialogs {

// A box with plain text and either OK or Yes and No (the close box and Escape mean No).
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& title,
                                            const QString& text, QMessageBox::Icon icon,
                                            bool yesNo);

// A modal notice with an OK button over parent, titled like it ("Help File not found").
void ShowNotice(QWidget* parent, std::string_view text);
// The same with the title given (parent may be null).
void ShowNotice(QWidget* parent, const QString& title, std::string_view text);

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_MESSAGE_BOX_H_
