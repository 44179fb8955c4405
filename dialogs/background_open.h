// Opening a link, the help or a report file without holding up the dialog: the desktop's
// opener is started from a thread of its own (it may take a while to give its verdict, or run
// the browser in the foreground), and the verdict comes back to the dialog's thread.
#ifndef NVSE_DIALOGS_BACKGROUND_OPEN_H_
#define NVSE_DIALOGS_BACKGROUND_OPEN_H_

#include <functional>

class QObject;

namespace nvse::dialogs {

// Runs open on a thread of its own; done gets its result on receiver's thread, unless receiver
// is gone by then.
void OpenInBackground(QObject* receiver, std::function<bool()> open,
                      std::function<void(bool)> done);

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_BACKGROUND_OPEN_H_
