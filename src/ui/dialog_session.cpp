/*
 * Decides whether the dialogs can be shown, and starts at most once the dialogs process that one
 * send's helpers share. DisplayAvailable reads QT_QPA_PLATFORM first, and uses DISPLAY or
 * WAYLAND_DISPLAY only when that variable is unset or empty. Available also needs a dialogs
 * program to be found. Process makes a single start attempt and afterwards only reports whether
 * the process still runs. ProductTitle and the stored parent window give the dialogs their title
 * and owner.
 */
#include "ui/dialog_session.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "NVSendError20/NVSendError20.h"
#include "settings/file_names.h"

namespace nvse {
namespace {

std::uint64_t g_parentWindow = 0;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The platform Qt tries first: "offscreen:fontengine=freetype;xcb" names "offscreen".
std::string_view FirstQtPlatform(std::string_view setting) {
    // Without ';' or ':' in the setting, find gives npos and substr keeps the whole string, so
    // "xcb" stays "xcb".
    setting = setting.substr(0, setting.find(';'));
    return setting.substr(0, setting.find(':'));
}

bool ShowsNothing(std::string_view platform) {
    return platform == "offscreen" || platform == "minimal" || platform == "minimalegl";
}

}  // namespace

bool DisplayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        return !ShowsNothing(FirstQtPlatform(platform)) || IsSet("NVSE_DIALOGS_AUTOPILOT");
    }
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

bool DialogSession::Available() {
    return DisplayAvailable() && !FindDialogsProgram().empty();
}

DialogProcess* DialogSession::Process() {
    if (!tried_) {
        tried_ = true;
        DialogLaunch launch;
        launch.program = FindDialogsProgram();
        launch.productName = ProductTitle();
        std::string why;
        // An empty program path skips Start and leaves why empty, which makes the message below
        // print its fallback reason.
        started_ = !launch.program.empty() && process_.Start(launch, &why);
        if (!started_) {
            std::fprintf(stderr,
                         "NVSendError20: the dialogs cannot be shown (%s); going on without them\n",
                         why.empty() ? "no dialogs program" : why.c_str());
        }
    }
    // A process that started and has since ended also gives null, and it is never started again
    // because tried_ stays true.
    return started_ && process_.IsRunning() ? &process_ : nullptr;
}

std::string ProductTitle() {
    const char* product = UploadData::m_ProdInfo.GetProdName();
    if (product != nullptr && *product != '\0') {
        return product;
    }
    std::string name;
    MakeFileName(name, FNK_EXE_NAME);
    return name;
}

void SetParentWindow(std::uint64_t windowId) {
    g_parentWindow = windowId;
}

std::uint64_t ParentWindowOr(std::uint64_t given) {
    return given != 0 ? given : g_parentWindow;
}

}  // namespace nvse
