// The screen figures from the X server: libxcb is loaded only when DISPLAY is set, and only its
// connection and setup calls are used (the setup that the server sends at connection time
// holds every screen's size and depth; nothing more is asked).
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/system/system_info.h"

namespace nvse::platform {
namespace {

// libxcb's functions this file calls, looked up once the library is loaded.
struct XcbFunctions {
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) roots = nullptr;
    decltype(&xcb_screen_next) nextScreen = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
};

template <typename Function>
bool LookUp(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(::dlsym(library, name));
    return *function != nullptr;
}

// Loaded on first use and kept: unloading a library that registered thread-local data or
// handlers is not safe.
const XcbFunctions* Xcb() {
    static const XcbFunctions* const functions = []() -> const XcbFunctions* {
        void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static XcbFunctions found;
        const bool complete = LookUp(library, "xcb_connect", &found.connect) &&
                              LookUp(library, "xcb_connection_has_error", &found.hasError) &&
                              LookUp(library, "xcb_get_setup", &found.getSetup) &&
                              LookUp(library, "xcb_setup_roots_iterator", &found.roots) &&
                              LookUp(library, "xcb_screen_next", &found.nextScreen) &&
                              LookUp(library, "xcb_disconnect", &found.disconnect);
        return complete ? &found : nullptr;
    }();
    return functions;
}

// One connection to the server, closed at the end of the scope.
class XcbConnection {
  public:
    XcbConnection(const XcbFunctions& xcb, const char* display) : xcb_(xcb) {
        connection_ = xcb_.connect(display, &screenNumber_);
    }
    ~XcbConnection() {
        if (connection_ != nullptr) {
            xcb_.disconnect(connection_);
        }
    }
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    // The screen DISPLAY names (":0.1" is screen 1), or null.
    const xcb_screen_t* Screen() const {
        if (connection_ == nullptr || xcb_.hasError(connection_) != 0) {
            return nullptr;
        }
        const xcb_setup_t* setup = xcb_.getSetup(connection_);
        if (setup == nullptr) {
            return nullptr;
        }
        xcb_screen_iterator_t screens = xcb_.roots(setup);
        for (int index = 0; screens.rem > 0; ++index, xcb_.nextScreen(&screens)) {
            if (index == screenNumber_) {
                return screens.data;
            }
        }
        return nullptr;
    }

  private:
    const XcbFunctions& xcb_;
    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
};

}  // namespace

ScreenFigures GetScreenFigures() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return {};
    }
    const XcbFunctions* xcb = Xcb();
    if (xcb == nullptr) {
        return {};
    }
    const XcbConnection connection(*xcb, display);
    const xcb_screen_t* screen = connection.Screen();
    if (screen == nullptr) {
        return {};
    }
    return ScreenFigures{screen->width_in_pixels, screen->height_in_pixels, screen->root_depth};
}

}  // namespace nvse::platform
