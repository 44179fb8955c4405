/*
 * Builds the helpers for a send. When dialogs are available, all four helpers and the notifier
 * hold one DialogSession, so they drive a single dialogs process. Otherwise console helpers are
 * made and the notifier is left null.
 */
#include "ui/ui_helper_set.h"

#include "ui/console_ui_helpers.h"
#include "ui/dialog_ui_helpers.h"

namespace nvse {

UiHelperSet MakeUiHelpers() {
    UiHelperSet helpers;
    if (DialogSession::Available()) {
        // The dialogs program starts only when the first dialog is shown.
        auto session = std::make_shared<DialogSession>();
        helpers.message = std::make_unique<DialogMsgUIHelper>(session);
        helpers.details = std::make_unique<DialogDetailsUIHelper>(session);
        helpers.response = std::make_unique<DialogResponseUIHelper>(session);
        helpers.progress = std::make_unique<DialogProgressUIHelper>(session);
        helpers.notifier = std::make_unique<DialogsNotifier>(session);
        return helpers;
    }
    // In the console branch no notifier is set, which callers see as a null notifier.
    helpers.message = std::make_unique<ConsoleMsgUIHelper>();
    helpers.details = std::make_unique<ConsoleDetailsUIHelper>();
    helpers.response = std::make_unique<ConsoleResponseUIHelper>();
    helpers.progress = std::make_unique<ConsoleProgressUIHelper>();
    return helpers;
}

}  // namespace nvse
