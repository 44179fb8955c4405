// Ties a dialog to a window of the host (another process) so that the window manager keeps it
// above that window. Only X11 lets a window name a foreign window as its parent; elsewhere
// (offscreen, Wayland) the id is ignored.
#ifndef NVSE_DIALOGS_TRANSIENT_PARENT_H_
#define NVSE_DIALOGS_TRANSIENT_PARENT_H_

#include <cstdint>

class QWidget;

namespace nvse::dialogs {

// True when the dialog now belongs to the window.
bool AttachToHostWindow(QWidget* dialog, std::uint64_t windowId);

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_TRANSIENT_PARENT_H_
