/*
 * Runs a private Xvfb server and inspects the windows on it for tests. VirtualDisplay spawns Xvfb,
 * which picks a free display number and writes it to an inherited pipe; that number becomes the
 * name passed to HostWindow or DISPLAY, and the destructor stops the server. HostWindow opens its
 * own connection and maps a plain window titled Host. It then polls the root's viewable children
 * every 20 ms, reading each one's title, transient-for parent and process id, until a predicate
 * accepts one or the timeout passes. Building a HostWindow installs an Xlib error handler for the
 * whole process that ignores errors.
 */
#include "x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The current process environment, passed unchanged to the spawned Xvfb.
extern char** environ;

namespace nvse::test {

namespace {

using Clock = std::chrono::steady_clock;

// Reads what Xvfb writes to its -displayfd pipe (the display number and a line feed).
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
    std::string number;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        struct pollfd pfd {
            fd, POLLIN, 0
        };
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The wait is capped by what is left of the deadline, clamped at 0; a timeout or a poll
        // error ends the loop with an empty result.
        if (::poll(&pfd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) {
            break;
        }
        char c;
        // One byte at a time, so nothing past the line feed is consumed. End of file, which means
        // Xvfb exited and closed its end, or a read error also gives an empty result.
        if (::read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return number;
        }
        number += c;
    }
    // Reached on deadline, timeout, end of file or read error; a partial number is never returned.
    return {};
}

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

// Reads a single 32-bit CARDINAL. Xlib returns format-32 data as unsigned long, so the value is
// read at that width. A failed call or any format or count other than 32 and 1 gives nullopt.
std::optional<std::uint64_t> CardinalProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &value) != Success) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> result;
    if (value != nullptr && format == 32 && count == 1) {
        result = *reinterpret_cast<unsigned long*>(value);
    }
    // The buffer is freed whenever Xlib allocated one, whether or not its value was used.
    if (value != nullptr) {
        XFree(value);
    }
    return result;
}

std::string Title(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    std::string title;
    // Asks for up to 1024 32-bit units of _NET_WM_NAME as UTF8_STRING. For 8-bit data the count is
    // the byte length, so the title is taken as count bytes. A window without the property gets an
    // empty title.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &value) == Success &&
        value != nullptr) {
        title.assign(reinterpret_cast<char*>(value), count);
        XFree(value);
    }
    return title;
}

bool IsShown(Display* display, Window window) {
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors mapped, so unmapped windows are left out.
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Every viewable top-level window on the display.
std::vector<Window> TopLevelWindows(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    // Only the root's direct children are examined; a failed query yields no windows.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return windows;
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (IsShown(display, children[i])) {
            windows.push_back(children[i]);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return windows;
}

std::uint64_t TransientFor(Display* display, Window window) {
    Window parent = 0;
    // 0 stands for a window without a WM_TRANSIENT_FOR hint.
    return XGetTransientForHint(display, window, &parent) != 0 ? parent : 0;
}

// A window error (a window that went away while we looked) is not a reason to end the test.
int IgnoreErrors(Display* /*display*/, XErrorEvent* /*error*/) {
    // Returning 0 lets the failing call simply report failure, instead of the default Xlib handler
    // ending the process.
    return 0;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
    int ends[2];
    // O_CLOEXEC keeps both pipe ends out of Xvfb except the copy made at descriptor 3, because
    // dup2 clears close-on-exec on the copy.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        problem_ = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    constexpr int kDisplayFd = 3;
    posix_spawn_file_actions_adddup2(&actions, ends[1], kDisplayFd);
    const std::string fd = std::to_string(kDisplayFd);
    // -displayfd makes Xvfb pick a free display and write its number to descriptor 3. -nolisten
    // tcp keeps it off the network, and -noreset keeps it from resetting when its last client
    // disconnects.
    std::vector<std::string> args{"Xvfb",     "-displayfd", fd,  "-nolisten",   "tcp",
                                  "-noreset", "-screen",    "0", "1280x1024x24"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // The parent closed its copy of the write end just above, so if Xvfb dies the read sees end of
    // file instead of waiting the full 30 seconds.
    if (spawned != 0) {
        ::close(ends[0]);
        pid_ = -1;
        problem_ = "Xvfb not found (Debian package xvfb)";
        return;
    }
    const std::string number = ReadDisplayNumber(ends[0], std::chrono::seconds(30));
    ::close(ends[0]);
    // An empty number means a timeout or an early exit; pid_ is kept so the destructor still stops
    // and reaps the process.
    if (number.empty()) {
        problem_ = "Xvfb did not start";
        return;
    }
    // Xvfb writing 99 gives the name :99.
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    // pid_ is positive whenever posix_spawnp succeeded, even if no display number arrived. waitpid
    // reaps the process so no zombie remains.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

HostWindow::HostWindow(const std::string& display) {
    // Installed before connecting, so errors from other programs' windows vanishing mid-scan do
    // not end the test process; the handler applies to every Xlib connection.
    XSetErrorHandler(&IgnoreErrors);
    Display* connection = XOpenDisplay(display.c_str());
    // Without a connection, display_ and id_ stay empty and IsOpen() is false.
    if (connection == nullptr) {
        return;
    }
    display_ = connection;
    const Window window =
        XCreateSimpleWindow(connection, DefaultRootWindow(connection), 10, 10, 640, 480, 0,
                            BlackPixel(connection, DefaultScreen(connection)),
                            WhitePixel(connection, DefaultScreen(connection)));
    XStoreName(connection, window, "Host");
    XMapWindow(connection, window);
    // XSync waits until the server has handled the create and map requests, so id_ names an
    // existing window when the constructor returns.
    XSync(connection, False);
    id_ = window;
}

HostWindow::~HostWindow() {
    // The window is destroyed before its connection is closed.
    if (display_ != nullptr) {
        if (id_ != 0) {
            XDestroyWindow(AsDisplay(display_), static_cast<Window>(id_));
        }
        XCloseDisplay(AsDisplay(display_));
    }
}

std::optional<HostWindow::ForeignWindow> HostWindow::WaitForWindow(
    const std::function<bool(const ForeignWindow&)>& wanted,
    std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    Display* display = AsDisplay(display_);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    // The do-while scans at least once, so even a zero timeout checks the current windows.
    do {
        // Makes the server finish pending requests, so the tree and properties read below are
        // current.
        XSync(display, False);
        for (const Window window : TopLevelWindows(display)) {
            // This object's own window is never reported.
            if (window == id_) {
                continue;
            }
            const auto pid = CardinalProperty(display, window, pidAtom);
            const ForeignWindow found{Title(display, window), TransientFor(display, window),
                                      pid ? static_cast<pid_t>(*pid) : -1};
            if (wanted(found)) {
                return found;
            }
        }
        // Scans repeat every 20 ms until the deadline, and the last one may start just before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return std::nullopt;
}

std::optional<HostWindow::ForeignWindow> HostWindow::WaitForTransientChild(
    std::chrono::milliseconds timeout) const {
    // A window with no hint carries 0, which never equals the id of an open host window.
    return WaitForWindow([this](const ForeignWindow& w) { return w.transientFor == id_; }, timeout);
}

std::optional<HostWindow::ForeignWindow> HostWindow::WaitForWindowOf(
    pid_t pid, std::chrono::milliseconds timeout) const {
    // Windows without _NET_WM_PID carry -1 and so never match the id of a running process.
    return WaitForWindow([pid](const ForeignWindow& w) { return w.pid == pid; }, timeout);
}

}  // namespace nvse::test
