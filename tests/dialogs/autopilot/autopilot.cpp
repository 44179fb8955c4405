/*
 * Runs a script of user actions against the program's own Qt dialogs for tests. FromEnvironment
 * reads the script, refuses to act off the offscreen platform, parses it with ParseScript and
 * builds an Autopilot; Start then fires Tick every 10 ms. Each Tick tries the current step through
 * TryStep, which finds widgets with SearchWindows and FindWidget and posts mouse, key or queued
 * close events. A step that succeeds advances and restarts the step clock. One that stays undoable
 * past the step timeout ends the program through Fail with exit code 3.
 */
#include "autopilot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "progress_dialog.h"
#include "protocol.h"

namespace nvse::dialogs {

namespace {

// A step that cannot be done yet is retried on the next tick, 10 ms later.
constexpr int kTickMs = 10;
constexpr int kDefaultStepTimeoutMs = 30000;

struct ActionShape {
    std::string_view name;
    std::size_t fields;  // the action included
};

// Field counts include the action name: type needs a widget and a text, so 3; close stands alone,
// so 1.
constexpr ActionShape kActions[] = {
    {"wait", 2},     {"click", 2},         {"type", 3}, {"key", 3},   {"select", 3},
    {"dblclick", 3}, {"wait-progress", 2}, {"dump", 2}, {"close", 1}, {"pause", 2},
};

// The first entry with the step's name decides. A known action with the wrong field count is
// rejected, not matched further.
bool IsKnownStep(const Autopilot::Step& step) {
    for (const ActionShape& action : kActions) {
        if (step[0] == action.name) {
            return step.size() == action.fields;
        }
    }
    return false;
}

std::vector<QWidget*> SearchWindows() {
    // An open modal dialog hides every other window from the search; without one, all visible
    // top-level windows are searched.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return {modal};
    }
    std::vector<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            windows.push_back(window);
        }
    }
    return windows;
}

QWidget* FindWidget(const std::string& name) {
    // A window matches by its own name. Inside it, findChildren searches at any depth, and the
    // first visible, enabled match wins. Hidden or disabled widgets give nullptr, so the step
    // waits and retries.
    const QString wanted = TextFromBytes(name);
    for (QWidget* window : SearchWindows()) {
        if (window->objectName() == wanted) {
            return window;
        }
        for (QWidget* child : window->findChildren<QWidget*>(wanted)) {
            if (child->isVisible() && child->isEnabled()) {
                return child;
            }
        }
    }
    return nullptr;
}

void PostMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // The event carries LeftButton as its button and held as the buttons down after it: the left
    // button on press, none on release. The position is widget-local, and the global one is mapped
    // from it.
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QCoreApplication::postEvent(
        target, new QMouseEvent(type, local, global, Qt::LeftButton, held, Qt::NoModifier));
}

// Input is posted, not sent: a click that opens a nested modal box must not run inside the
// autopilot's own timer, which would then never fire again.
void PostClick(QWidget* target, QPoint at, bool twice) {
    PostMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
    PostMouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton);
    // A double click follows Qt's order: press and release, then a double-click event in place of
    // the second press, then release.
    if (twice) {
        PostMouse(target, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        PostMouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
}

void PostKey(QWidget* target, int key, const QString& text) {
    // Press and release carry the same text, with no modifiers.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// Only these four names are known. Any other gives nothing, and TryStep then ends the run.
std::optional<int> KeyCode(std::string_view name) {
    if (name == "Escape") {
        return Qt::Key_Escape;
    }
    if (name == "Return") {
        return Qt::Key_Return;
    }
    if (name == "F1") {
        return Qt::Key_F1;
    }
    if (name == "Tab") {
        return Qt::Key_Tab;
    }
    return std::nullopt;
}

void PostText(QWidget* target, const QString& text) {
    // Walks UTF-16 units and sends a high surrogate together with the next unit, so a character
    // outside the basic plane goes as one key event. For "a\nb" it sends a, then Return with text
    // "\r", then b.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        if (character == QLatin1String("\n")) {
            PostKey(target, Qt::Key_Return, QStringLiteral("\r"));
            continue;
        }
        PostKey(target, Qt::Key_unknown, character);
    }
}

QString WidgetText(QWidget* widget) {
    // Other widget classes give an empty text in the dump.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // A password never leaves its box, not even into a test's dump.
        return line->echoMode() == QLineEdit::Normal ? line->text() : QString();
    }
    if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
        return area->toPlainText();
    }
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        // A progress bar's text is its value in decimal, e.g. "60".
        return QString::number(bar->value());
    }
    return {};
}

// "plain" for a widget that shows its text as it is, "rich" for one that would read markup.
std::string TextFormat(QWidget* widget) {
    // A label in Qt::AutoText counts as rich, since it would read text that looks like markup as
    // markup.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->textFormat() == Qt::PlainText ? "plain" : "rich";
    }
    if (qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
        qobject_cast<QLineEdit*>(widget) != nullptr ||
        qobject_cast<QAbstractButton*>(widget) != nullptr) {
        return "plain";
    }
    // Classes not listed give an empty format field.
    return {};
}

void DumpWindow(QWidget* window, const std::string& path) {
    // Appending lets several dump steps collect in one file. The window is written first, with
    // class "window", visible "1" and its title.
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << protocol::EncodeLine({BytesFromText(window->objectName()), "window", "1",
                                 BytesFromText(window->windowTitle()), "plain"});
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // Unnamed widgets are skipped, and so are widgets of another window nested under this one.
        // A child dialog's contents therefore appear only in its own dump.
        if (child->objectName().isEmpty() || child->window() != window) {
            continue;
        }
        out << protocol::EncodeLine(
            {BytesFromText(child->objectName()), child->metaObject()->className(),
             child->isVisible() ? "1" : "0", BytesFromText(WidgetText(child)), TextFormat(child)});
    }
}

// Only top-level rows of a QTreeWidget count; a non-tree widget, an unparsable row or one past the
// end gives nullptr, and the step is retried. The row is scrolled into view first so its centre
// lies inside the viewport, which receives the click. Row "2" of three rows is the last one.
QWidget* TreeRowTarget(QWidget* widget, std::string_view rowText, QPoint& at) {
    auto* tree = qobject_cast<QTreeWidget*>(widget);
    const auto row = protocol::ParseNumber(rowText);
    if (tree == nullptr || !row || *row >= static_cast<std::uint64_t>(tree->topLevelItemCount())) {
        return nullptr;
    }
    QTreeWidgetItem* item = tree->topLevelItem(static_cast<int>(*row));
    tree->scrollToItem(item);
    at = tree->visualItemRect(item).center();
    return tree->viewport();
}

}  // namespace

// Splits on LF and skips empty lines, so a trailing LF or blank lines do no harm. The whole script
// is rejected at the first line that fails to decode or is not a known step.
std::optional<std::vector<Autopilot::Step>> Autopilot::ParseScript(std::string_view script) {
    std::vector<Step> steps;
    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string_view::npos) {
            end = script.size();
        }
        const std::string_view line = script.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        auto fields = protocol::DecodeLine(line);
        if (!fields || !IsKnownStep(*fields)) {
            return std::nullopt;
        }
        steps.push_back(std::move(*fields));
    }
    return steps;
}

std::unique_ptr<Autopilot> Autopilot::FromEnvironment() {
    const char* script = std::getenv("NVSE_DIALOGS_AUTOPILOT");
    // Without the variable, the program runs with no autopilot.
    if (script == nullptr) {
        return nullptr;
    }
    // Only on the offscreen platform: the test mode never acts on a screen a person looks at,
    // so a variable left in an environment cannot answer a real user's dialogs.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        std::fprintf(stderr, "nvsenderror-dialogs: the autopilot runs only offscreen; ignored\n");
        return nullptr;
    }
    auto steps = ParseScript(script);
    if (!steps) {
        std::fprintf(stderr, "nvsenderror-dialogs: the autopilot script is malformed\n");
        // A malformed script ends the program at once with code 3, before any of it runs.
        std::_Exit(3);
    }
    int timeoutMs = kDefaultStepTimeoutMs;
    // A value that does not parse, or that lies outside 1 to 3599999 ms, keeps the 30000 default
    // without a message.
    if (const char* timeout = std::getenv("NVSE_DIALOGS_AUTOPILOT_TIMEOUT_MS")) {
        if (const auto value = protocol::ParseNumber(timeout);
            value && *value > 0 && *value < 3600000) {
            timeoutMs = static_cast<int>(*value);
        }
    }
    return std::make_unique<Autopilot>(std::move(*steps), timeoutMs);
}

Autopilot::Autopilot(std::vector<Step> steps, int stepTimeoutMs)
    : steps_(std::move(steps)), stepTimeoutMs_(stepTimeoutMs) {
    // The timer only starts in Start.
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &Autopilot::Tick);
}

void Autopilot::Start() {
    // The clock starts with the timer, so the first step's timeout counts from Start.
    stepClock_.start();
    timer_.start();
}

void Autopilot::Tick() {
    // When the script is done the timer stops, but the program keeps running; closing it is left
    // to the script's steps.
    if (Finished()) {
        timer_.stop();
        return;
    }
    // At most one step succeeds per tick, so steps are at least 10 ms apart.
    if (TryStep(steps_[next_])) {
        ++next_;
        stepClock_.restart();
        return;
    }
    if (stepClock_.elapsed() > stepTimeoutMs_) {
        // Steps are numbered from 1 in the message.
        Fail("step " + std::to_string(next_ + 1) + " (" + steps_[next_][0] + ") could not be done");
    }
}

bool Autopilot::TryStep(const Step& step) {
    const std::string& action = step[0];
    // close, dump, pause and wait-progress need no named widget. They act on the front searched
    // window, on time or on the progress dialog's state.
    if (action == "close") {
        const auto windows = SearchWindows();
        if (windows.empty()) {
            return false;
        }
        // Queued, like posted input, so close runs after this timer slot has returned.
        QMetaObject::invokeMethod(windows.front(), "close", Qt::QueuedConnection);
        return true;
    }
    if (action == "dump") {
        const auto windows = SearchWindows();
        if (windows.empty()) {
            return false;
        }
        DumpWindow(windows.front(), step[1]);
        return true;
    }
    if (action == "pause") {
        const auto ms = protocol::ParseNumber(step[1]);
        // The clock was restarted when the previous step succeeded, so the pause runs from then.
        // An unparsable number finishes at once.
        return !ms || stepClock_.elapsed() >= static_cast<qint64>(*ms);
    }
    if (action == "wait-progress") {
        auto* progress = qobject_cast<ProgressDialog*>(FindWidget("progressDialog"));
        const auto count = protocol::ParseNumber(step[1]);
        // Done only once the progress dialog has taken at least count positions and has no paint
        // waiting. An unparsable count never succeeds and so times out.
        return progress != nullptr && count && !progress->HasPendingPaint() &&
               static_cast<std::uint64_t>(progress->UpdateCount()) >= *count;
    }
    QWidget* widget = FindWidget(step[1]);
    if (widget == nullptr) {
        return false;
    }
    if (action == "wait") {
        return true;
    }
    if (action == "click") {
        // Clicks the centre of the widget.
        PostClick(widget, widget->rect().center(), false);
    } else if (action == "type") {
        PostText(widget, TextFromBytes(step[2]));
    } else if (action == "key") {
        const auto key = KeyCode(step[2]);
        if (!key) {
            Fail("unknown key " + step[2]);
        }
        PostKey(widget, *key, QString());
    } else {
        QPoint at;
        QWidget* target = TreeRowTarget(widget, step[2], at);
        if (target == nullptr) {
            return false;
        }
        PostClick(target, at, action == "dblclick");
    }
    return true;
}

void Autopilot::Fail(const std::string& why) {
    // std::_Exit skips stdio flushing, exit handlers and destructors, so stderr is flushed by hand
    // first.
    std::fprintf(stderr, "nvsenderror-dialogs: autopilot: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(3);
}

}  // namespace nvse::dialogs
