// A test mode: with NVSE_DIALOGS_AUTOPILOT set and the offscreen platform, the program acts on
// its own dialogs the way a user would, by sending them mouse and key events, so that tests can
// drive the real program through its protocol. Password boxes are never dumped.
//
// The script is one step per line; a step's fields are separated by a TAB and escaped like the
// protocol's fields (so a text may hold any character). Widgets are named by object name and
// looked up in the active modal dialog, or, when there is none, in every visible window.
// Each step waits until it can be done (its widget is there, visible and enabled).
//
//   wait <widget>                until the widget is shown
//   click <widget>               left click (buttons, links)
//   type <widget> <text>         key presses for each character (a LF presses Return)
//   key <widget> <key>           one key: Escape, Return, F1, Tab
//   select <widget> <row>        click on a row of a list
//   dblclick <widget> <row>      double click on a row of a list
//   wait-progress <count>        until the progress dialog has taken count positions and
//                                shows the latest
//   dump <file>                  append the texts of the active window to file: a line per
//                                named widget (the window first) with object name, class,
//                                visible 0|1, text, and "plain" when the text is shown as it
//                                is or "rich" when markup in it would be read (escaped fields)
//   close                        the close box of the active window
//   pause <ms>                   lets ms milliseconds pass (a user who takes their time)
//
// A step that cannot be done within NVSE_DIALOGS_AUTOPILOT_TIMEOUT_MS (default 30000) ends the
// program with exit code 3, which the library sees as "no answer".
#ifndef NVSE_DIALOGS_AUTOPILOT_H_
#define NVSE_DIALOGS_AUTOPILOT_H_

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace nvse::dialogs {

class Autopilot : public QObject {
    Q_OBJECT

  public:
    using Step = std::vector<std::string>;

    // The autopilot of NVSE_DIALOGS_AUTOPILOT; nothing when it is not set.
    static std::unique_ptr<Autopilot> FromEnvironment();
    // Steps of a script; nothing when a line is malformed or names an unknown action.
    static std::optional<std::vector<Step>> ParseScript(std::string_view script);

    Autopilot(std::vector<Step> steps, int stepTimeoutMs);
    void Start();
    bool Finished() const { return next_ >= steps_.size(); }

  private:
    void Tick();
    // True when the step was done; false to try again later.
    bool TryStep(const Step& step);
    [[noreturn]] void Fail(const std::string& why);

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int stepTimeoutMs_;
    QTimer timer_;
    QElapsedTimer stepClock_;
};

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_AUTOPILOT_H_
