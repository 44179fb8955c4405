// The dialogs program of one send, started when the first dialog is needed and shared by the
// send's helpers and its notifier.
#ifndef NVSE_UI_DIALOG_SESSION_H_
#define NVSE_UI_DIALOG_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "ui/dialog_process.h"

namespace nvse {

// Whether the environment has a screen a user looks at: DISPLAY or WAYLAND_DISPLAY, or
// QT_QPA_PLATFORM naming a platform that shows windows. Qt's "offscreen" and "minimal" platforms
// (usual in CI) show nothing, so they count as no display, whatever else is set; the dialogs'
// test autopilot (NVSE_DIALOGS_AUTOPILOT) keeps them usable for tests.
bool DisplayAvailable();

class DialogSession {
  public:
    // Whether dialogs can be shown at all: a display and an installed dialogs program.
    static bool Available();

    // The running program, started on first use; null when it cannot be started (the reason
    // goes to stderr once) — callers then answer as if no display were there.
    DialogProcess* Process();

  private:
    DialogProcess process_;
    bool tried_ = false;
    bool started_ = false;
};

// The host product's name (or the host executable's name when it has none): the title of the
// library's message boxes and questions.
std::string ProductTitle();

// The host's window that the dialogs become transient children of (an X11 window id; 0: none).
void SetParentWindow(std::uint64_t windowId);
std::uint64_t ParentWindowOr(std::uint64_t given);

}  // namespace nvse

#endif  // NVSE_UI_DIALOG_SESSION_H_
