// A private X server (Xvfb) for tests that need a real X11 display, a window standing for the
// host application's main window, and a look at what the window system knows of the windows
// that other programs put on that display.
#ifndef NVSE_TESTS_SUPPORT_X11_DISPLAY_H_
#define NVSE_TESTS_SUPPORT_X11_DISPLAY_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace nvse::test {

class VirtualDisplay {
  public:
    // Starts Xvfb on a free display number; IsRunning() tells whether it came up.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool IsRunning() const { return !name_.empty(); }
    // ":<n>", for DISPLAY.
    const std::string& Name() const { return name_; }
    // Why it did not start.
    const std::string& Problem() const { return problem_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
    std::string problem_;
};

// A mapped top-level window of this process on the display: the host's window.
class HostWindow {
  public:
    explicit HostWindow(const std::string& display);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool IsOpen() const { return id_ != 0; }
    std::uint64_t Id() const { return id_; }

    // A viewable top-level window of another program on the display.
    struct ForeignWindow {
        std::string title;               // _NET_WM_NAME
        std::uint64_t transientFor = 0;  // WM_TRANSIENT_FOR (0: none)
        pid_t pid = -1;                  // _NET_WM_PID (-1: not given)
    };
    // A window that wanted accepts, waited for up to timeout.
    std::optional<ForeignWindow> WaitForWindow(
        const std::function<bool(const ForeignWindow&)>& wanted,
        std::chrono::milliseconds timeout) const;
    // A window whose WM_TRANSIENT_FOR names this window, waited for up to timeout.
    std::optional<ForeignWindow> WaitForTransientChild(std::chrono::milliseconds timeout) const;
    // A window of the program with process id pid, waited for up to timeout.
    std::optional<ForeignWindow> WaitForWindowOf(pid_t pid,
                                                 std::chrono::milliseconds timeout) const;

  private:
    void* display_ = nullptr;  // Display*
    std::uint64_t id_ = 0;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_SUPPORT_X11_DISPLAY_H_
