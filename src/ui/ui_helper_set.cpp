#include "ui/ui_helper_set.h"

#include "ui/console_ui_helpers.h"

namespace nvse {

UiHelperSet MakeUiHelpers() {
    UiHelperSet helpers;
    helpers.message = std::make_unique<ConsoleMsgUIHelper>();
    helpers.details = std::make_unique<ConsoleDetailsUIHelper>();
    helpers.response = std::make_unique<ConsoleResponseUIHelper>();
    helpers.progress = std::make_unique<ConsoleProgressUIHelper>();
    return helpers;
}

}  // namespace nvse
