#include "transient_parent.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace nvse::dialogs {

bool AttachToHostWindow(QWidget* dialog, std::uint64_t windowId) {
    constexpr std::uint64_t kLargestX11Id = 0xffffffffu;
    if (dialog == nullptr || windowId == 0 || windowId > kLargestX11Id ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    QWindow* host = QWindow::fromWinId(static_cast<WId>(windowId));
    if (host == nullptr) {
        return false;
    }
    // The foreign window object lives as long as the dialog (deleting it leaves the host's
    // window alone).
    static_cast<QObject*>(host)->setParent(dialog);
    dialog->winId();
    dialog->windowHandle()->setTransientParent(host);
    return true;
}

}  // namespace nvse::dialogs
