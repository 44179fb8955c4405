// The dialogs in this process, shown offscreen and worked with QTest's simulated input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "details_dialog.h"
#include "dialog_test_support.h"
#include "dialog_texts.h"
#include "elided_label.h"
#include "file_preview.h"
#include "hyperlink_label.h"
#include "message_box.h"
#include "progress_dialog.h"
#include "protocol.h"
#include "proxy_credentials_dialog.h"
#include "report_message_dialog.h"
#include "response_dialog.h"
#include "web_address.h"

namespace nvse::dialogs {
namespace {

using test::ReadLines;
using test::ScopedEnv;
using test::TempFolder;
using test::WaitForFile;
using test::WriteFile;
using test::WriteRecorder;

// Hands the text to BytesFromText, so that expectations can compare it with std::string literals
// and a failing check prints it as a std::string.
std::string Bytes(const QString& text) {
    return BytesFromText(text);
}

// Finds a descendant of parent by its objectName. When none matches, it records a non-fatal
// failure that carries the name and returns nullptr. Callers dereference the result at once, so
// that failure is the first thing reported for a missing child.
template <typename T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// findChildren searches recursively, so every QLabel at any depth of the dialog must use
// Qt::PlainText. This is what keeps markup in product names, descriptions or proxy names from
// being rendered. A failure prints the objectName of the offending label.
void ExpectEveryLabelPlain(QWidget* dialog) {
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

// Runs action on the modal box that the code under test opens next, then closes that box.
void OnNextModal(std::function<void(QWidget*)> action) {
    // The box is opened by code that blocks in its own exec(), so the test cannot reach it
    // directly. The timer has no parent and keeps firing from inside that nested event loop, every
    // 5 ms, until a message box shows up.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        // Other modal widgets, such as a dialog under test that is running modally, are passed
        // over. The timer keeps polling until the active modal widget is a QMessageBox.
        if (modal == nullptr || qobject_cast<QMessageBox*>(modal) == nullptr) {
            return;
        }
        // The timer is stopped before action and done() run, so it cannot fire again while they
        // handle events. deleteLater frees it once control is back in an event loop.
        timer->stop();
        timer->deleteLater();
        action(modal);
        // done(0) ends the box's exec(), so the code under test that opened it can return.
        qobject_cast<QMessageBox*>(modal)->done(0);
    });
    timer->start();
}

// The desktop for the dialogs: a fake xdg-open in front of PATH, empty XDG folders.
class FakeDesktop {
  public:
    // caseBranch: a branch of a shell "case "$1" in ... esac" that runs first (to refuse some
    // targets); held: the opener waits for Release() (at most a minute) before it records and
    // ends.
    explicit FakeDesktop(int openerExitCode, const std::string& caseBranch = "", bool held = false)
        : path_("PATH", temp_.Folder("bin") + ":/usr/bin:/bin"),
          dataHome_("XDG_DATA_HOME", temp_.Folder("data")),
          dataDirs_("XDG_DATA_DIRS", temp_.Folder("data-dirs")),
          configHome_("XDG_CONFIG_HOME", temp_.Folder("config")),
          desktop_("XDG_CURRENT_DESKTOP", "X-Generic") {
        // With nothing to refuse and nothing to wait for, the plain recorder from the support
        // header is enough. It writes the arguments and exits with openerExitCode.
        if (caseBranch.empty() && !held) {
            WriteRecorder(temp_ / "bin/xdg-open", record_, openerExitCode);
            return;
        }
        // The held opener polls for the release file every 0.1 s, up to 600 times. That gives it
        // about a minute before it goes on to record its arguments anyway.
        const std::string hold =
            held ? "for i in $(seq 600); do [ -e '" + release_ + "' ] && break; sleep 0.1; done\n"
                 : "";
        // The case branch runs first. A branch such as "*.chm) exit 4 ;;" therefore ends the
        // opener with no record written. Recording goes through a ".part" file and mv, so a reader
        // never sees a half-written record.
        WriteFile(temp_ / "bin/xdg-open",
                  "#!/bin/sh\ncase \"$1\" in " + caseBranch + " esac\n" + hold +
                      "printf '%s\\n' \"$@\" > '" + record_ + ".part'\nmv '" + record_ +
                      ".part' '" + record_ + "'\nexit " + std::to_string(openerExitCode) + "\n",
                  0755);
    }
    // Creates the empty file that a held opener polls for. Every opener still holding then goes on
    // to record and exit.
    void Release() const { WriteFile(release_, ""); }
    std::vector<std::string> Opened() const {
        // Blocks until the record exists, up to WaitForFile's 60 s cap, and returns an empty
        // vector if no opener recorded in time. Each opener overwrites the record, so only the
        // last one's arguments are kept.
        return WaitForFile(record_) ? ReadLines(record_) : std::vector<std::string>{};
    }
    // Whether the opener has recorded its target and ended, without waiting.
    bool Finished() const { return std::filesystem::exists(record_); }

  private:
    // temp_ is declared before every member that uses its paths. It is therefore built first, and
    // it is destroyed last, after the ScopedEnv members have put the environment back.
    TempFolder temp_;
    std::string record_ = temp_ / "opened";
    std::string release_ = temp_ / "release";
    // The fake bin folder comes first on PATH, followed only by /usr/bin and /bin. The dialogs
    // therefore launch this xdg-open script.
    ScopedEnv path_;
    ScopedEnv dataHome_;
    ScopedEnv dataDirs_;
    ScopedEnv configHome_;
    ScopedEnv desktop_;
};

// Ends the test program when a dialog hangs, so that a layout loop fails the run instead of
// blocking it; the bound is far beyond anything a working dialog needs.
class HangGuard {
  public:
    // The watcher thread sleeps on the condition variable for up to seconds. The predicate form
    // also covers spurious wakeups, and it covers a guard that is disarmed before the thread
    // starts waiting.
    explicit HangGuard(std::string what, int seconds = 60) : what_(std::move(what)) {
        watcher_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            // wait_for with a predicate returns the predicate's value. false here means the time
            // ran out while disarmed_ was still false, so the process is ended.
            if (!done_.wait_for(lock, std::chrono::seconds(seconds),
                                [this] { return disarmed_; })) {
                std::fprintf(stderr, "hang: %s\n", what_.c_str());
                std::fflush(stderr);
                // The main thread is stuck inside the dialog and cannot be unwound, so _Exit ends
                // the process at once without running destructors. The fflush before it is needed
                // because _Exit does not flush stdio.
                std::_Exit(1);
            }
        });
    }
    // The flag is set under the mutex so that the watcher cannot check it and then start sleeping
    // in between. join keeps the thread, which captured this, from outliving the guard's members.
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            disarmed_ = true;
        }
        done_.notify_all();
        watcher_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

  private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool disarmed_ = false;
    std::thread watcher_;
};

// Counts the layout requests and resizes that reach a window or its children.
class LayoutEventCounter : public QObject {
  public:
    // An application-wide filter sees the events of every object. Events for the window's children
    // are therefore counted without installing a filter on each of them.
    explicit LayoutEventCounter(QWidget* window) : window_(window) {
        QApplication::instance()->installEventFilter(this);
    }
    ~LayoutEventCounter() override { QApplication::instance()->removeEventFilter(this); }
    int Count() const { return count_; }
    void Reset() { count_ = 0; }

  protected:
    // Counts LayoutRequest and Resize events for any widget whose top-level window is the watched
    // one, the window itself included.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool layoutEvent =
            event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize;
        if (layoutEvent && widget != nullptr && widget->window() == window_) {
            ++count_;
        }
        // Returning false lets every event through unchanged; the filter only observes.
        return false;
    }

  private:
    QWidget* window_;
    int count_ = 0;
};

// Whether the window's posted events die out: a round of event handling that brings no new
// layout request or resize, within a few rounds.
bool SettlesDown(QWidget* window) {
    // The counter is installed only for the length of this call. It is removed when the function
    // returns.
    LayoutEventCounter counter(window);
    // Up to 20 rounds run. Each round resets the count, delivers posted events (layout requests
    // are posted) and processes the rest. A round with nothing counted means the layout has
    // reached a fixed point. A window that keeps relayouting itself produces events in every
    // round, so the function returns false after the 20th.
    for (int round = 0; round < 20; ++round) {
        counter.Reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (counter.Count() == 0) {
            return true;
        }
    }
    return false;
}

// A product name of the given length, made of words as a real one is.
std::string ProductName(std::size_t length) {
    // The text is far longer than the 128 characters the tests ask for. substr therefore gives
    // exactly length characters.
    static const std::string words =
        "Norvik Sketchpad Studio Professional Edition for Architects and Landscape Designers "
        "with Extended Drawing Tools, Plotter Drivers, Layer Manager and Cloud Sync";
    std::string name = words.substr(0, length);
    // A cut that lands on a blank keeps its length but ends in a letter. For example, length 7
    // gives "Norvik " with its trailing space, which becomes "NorvikX".
    if (!name.empty() && name.back() == ' ') {
        name.back() = 'X';
    }
    return name;
}

// ---- Report message dialog -------------------------------------------------------------------

TEST(ReportMessageDialogTest, TextsCaptionsAndIconFollowTheDialogType) {
    // This is the expected message for types 2, 3 and 4 when no solution is known. It is compared
    // byte for byte.
    const std::string apology =
        "We apologize for the inconvenience.Please help the Norvik team eliminate this issue by "
        "providing us "
        "with the following information.";
    // Each row gives the dialog type, whether a known solution exists, and the expected title,
    // message, button texts and stop icon. Types 0 and 9 fall outside 1 to 4 and get the same
    // placeholder texts.
    const struct {
        int type;
        bool solution;
        const char* title;
        std::string message;
        const char* first;
        const char* second;
        bool stop;
    } cases[] = {
        {0, false, "Norvik - ????", "Unknonw", "Unknown", "Unknown", false},
        {1, false, "Norvik - Message", " needs to send a message.", "&Send", "&Don't Send", false},
        {2, false, "Norvik - Error", apology, "&Send", "&Don't Send", false},
        {3, false, "Norvik - Unrecoverable Error", apology, "&Send", "&Don't Send", true},
        {4, false, "Norvik - Report", apology, "&Send", "&Don't Send", false},
        {0, true, "Norvik - ????", "KNOWN SOLUTION Unknonw.", "Unknown", "Unknown", false},
        {1, true, "Norvik - Message", "has encountered a problem and needs to send a message.",
         "&Get OL Help", "&Dont Get", false},
        {2, true, "Norvik - Error",
         "Norvik has encountered a problem. A solution to it may be available.", "&Get OL Help",
         "&Dont Get", false},
        {3, true, "Norvik - Unrecoverable Error",
         "Norvik has encountered a crash. A solution to it may be available.", "&Get OL Help",
         "&Dont Get", true},
        {4, true, "Norvik - Report", "Norvik needs to send a report.", "&Send", "&Don't Send",
         false},
        {9, false, "Norvik - ????", "Unknonw", "Unknown", "Unknown", false},
    };
    for (const auto& c : cases) {
        // The fields are, in order: product name, code, dialog type, whether a solution is known,
        // and help file path. The other tests pass the code and the help path in the same
        // positions.
        ReportMessageDialog dialog({"Norvik", "", c.type, c.solution, ""});
        // The label names the case, such as "3 solution", so a failure shows which row broke.
        const std::string label = std::to_string(c.type) + (c.solution ? " solution" : "");
        EXPECT_EQ(Bytes(dialog.windowTitle()), c.title) << label;
        EXPECT_EQ(Bytes(Child<QLabel>(&dialog, "messageText")->text()), c.message) << label;
        EXPECT_EQ(Bytes(Child<QPushButton>(&dialog, "firstButton")->text()), c.first) << label;
        EXPECT_EQ(Bytes(Child<QPushButton>(&dialog, "secondButton")->text()), c.second) << label;
        EXPECT_EQ(dialog.ShowsStopIcon(), c.stop) << label;
    }
}

// The message stands out only by being bold. Its family and point size stay those of the dialog's
// font.
TEST(ReportMessageDialogTest, MessageIsBoldInTheDesktopFontOnTheDialogFace) {
    ReportMessageDialog dialog({"Norvik", "", 2, false, ""});
    auto* message = Child<QLabel>(&dialog, "messageText");
    EXPECT_TRUE(message->font().bold());
    EXPECT_EQ(message->font().family(), dialog.font().family());
    EXPECT_DOUBLE_EQ(message->font().pointSizeF(), dialog.font().pointSizeF());
    EXPECT_FALSE(message->autoFillBackground());  // the dialog's face shows through
    // As the default button, firstButton is what Return presses when the dialog opens.
    EXPECT_TRUE(Child<QPushButton>(&dialog, "firstButton")->isDefault());
    EXPECT_EQ(Child<QLabel>(&dialog, "stepsPrompt")->text(),
              "I was trying to do: (steps you took)");
    EXPECT_EQ(Child<QLabel>(&dialog, "emailPrompt")->text(),
              "We would like to be able to contact you for more details\nMy email address is: "
              "(optional)");
    EXPECT_EQ(Child<HyperlinkLabel>(&dialog, "viewReportLink")->text(), "View report.");
    EXPECT_EQ(Child<HyperlinkLabel>(&dialog, "helpLink")->text(),
              "Learn more about event reporting");
    EXPECT_TRUE(Child<HyperlinkLabel>(&dialog, "helpLink")->IsUnderlined());
}

// The report dialog once looped for ever relayouting its message box with some product names
// ("Norvik Sketchpad"). Every name length in several fonts: the dialog settles after it opens
// and takes Send at once.
TEST(ReportMessageDialogTest, EveryProductNameLengthSettlesAndAnswersSend) {
    // QApplication::setFont changes the whole process. The desktop font is saved here and restored
    // at the end so that later tests see the usual font.
    const QFont original = QApplication::font();
    const struct {
        const char* family;
        int points;
    } fonts[] = {
        {"DejaVu Sans", 9}, {"DejaVu Sans", 12}, {"DejaVu Serif", 10}, {"DejaVu Sans Mono", 11}};
    // The list holds two fixed names plus every length from 1 to 128. That makes 130 names, and
    // with 4 fonts and 2 types, 1040 dialogs.
    std::vector<std::string> names{"Norvik Sketchpad", "Norvik Demo"};
    for (std::size_t length = 1; length <= 128; ++length) {
        names.push_back(ProductName(length));
    }
    for (const auto& font : fonts) {
        QFont desktop(QString::fromLatin1(font.family));
        desktop.setPointSize(font.points);
        QApplication::setFont(desktop);
        for (const std::string& name : names) {
            for (const int type : {2, 3}) {
                const std::string label = std::string(font.family) + " " +
                                          std::to_string(font.points) + "pt, type " +
                                          std::to_string(type) + ", \"" + name + "\"";
                // A guard per dialog ends the run with that case's label if this one dialog hangs,
                // instead of blocking the whole suite.
                HangGuard guard(label);
                ReportMessageDialog dialog({name, "", type, false, ""});
                bool settled = false;
                // A zero timer with the dialog as context fires once Run's event loop is turning.
                // The dialog is checked for settling from inside that loop, and then firstButton
                // is clicked to end Run.
                QTimer::singleShot(0, &dialog, [&dialog, &settled] {
                    settled = SettlesDown(&dialog);
                    QTest::mouseClick(dialog.findChild<QPushButton*>("firstButton"),
                                      Qt::LeftButton);
                });
                // Run can return kResultSend only after the click went through. That proves the
                // dialog still took input after it settled.
                EXPECT_EQ(dialog.Run(), ReportMessageDialog::kResultSend) << label;
                EXPECT_TRUE(settled) << label;
            }
        }
    }
    QApplication::setFont(original);
}

// The boxes that scroll settle for every length of text too: what a user types into the
// report dialog, and the server's answer in the response dialog.
TEST(ReportMessageDialogTest, ScrollingBoxesSettleForEveryTextLength) {
    const QFont original = QApplication::font();
    for (const int points : {9, 12}) {
        QFont desktop(QStringLiteral("DejaVu Sans"));
        desktop.setPointSize(points);
        QApplication::setFont(desktop);
        std::string text;
        // One report dialog is reused for all 300 lengths. Each setPlainText therefore replaces
        // the text of a box that has already been laid out.
        ReportMessageDialog report({"Norvik Sketchpad", "", 2, false, ""});
        report.show();
        auto* box = Child<QPlainTextEdit>(&report, "additionalText");
        for (std::size_t length = 1; length <= 300; ++length) {
            // Each round puts a product name and a blank in front of the previous text. For length
            // 1, that gives "N " and the box takes "N". For length 2, it gives "No N " and the box
            // takes "No". The text is always at least length characters long, and the response
            // takes up to three times as many.
            text = ProductName(1 + (length - 1) % 128) + " " + text.substr(0, length);
            const std::string label = std::to_string(points) + "pt, " + std::to_string(length);
            HangGuard guard("additional text " + label);
            box->setPlainText(TextFromBytes(text.substr(0, length)));
            EXPECT_TRUE(SettlesDown(&report)) << label;

            // A fresh response dialog is made each round with the longer text. Its own timer
            // checks that it settles inside Run before OK is clicked.
            ResponseDialog response("Norvik Sketchpad", text.substr(0, length * 3), 2);
            QTimer::singleShot(0, &response, [&response, &label] {
                EXPECT_TRUE(SettlesDown(&response)) << label;
                QTest::mouseClick(response.findChild<QPushButton*>("okButton"), Qt::LeftButton);
            });
            EXPECT_EQ(response.Run(), 1) << label;
        }
    }
    QApplication::setFont(original);
}

TEST(ReportMessageDialogTest, MessageBoxGrowsWithItsTextAtDesktopSizes) {
    const QFont original = QApplication::font();
    for (const int points : {9, 12}) {
        QFont desktop(QStringLiteral("DejaVu Sans"));
        desktop.setPointSize(points);
        QApplication::setFont(desktop);
        for (const int type : {2, 3}) {
            const std::string label = std::to_string(points) + "pt type " + std::to_string(type);
            // A 60-character name wraps into more than two lines at both sizes. That is what the
            // height checks below rely on.
            ReportMessageDialog dialog({ProductName(60), "", type, false, ""});
            dialog.show();
            QCoreApplication::processEvents();
            auto* message = Child<QLabel>(&dialog, "messageText");
            // The message's point size follows the desktop font set just above.
            EXPECT_DOUBLE_EQ(message->font().pointSizeF(), points) << label;
            // Every wrapped line fits: the box is at least as tall as its text needs.
            EXPECT_GE(message->height(), message->heightForWidth(message->width())) << label;
            // This ensures the text really wraps. Otherwise the height check above would be met by
            // a single line.
            EXPECT_GT(message->heightForWidth(message->width()),
                      2 * QFontMetrics(message->font()).height())
                << label << ": a 60-character name takes more than two lines";
            // The whole message box lies inside the dialog, not cut off at its edge.
            EXPECT_TRUE(dialog.rect().contains(message->geometry())) << label;
            // The controls below it are pushed down, not overlapped.
            EXPECT_GE(Child<QLabel>(&dialog, "stepsPrompt")->geometry().top(),
                      message->geometry().bottom())
                << label;
        }
    }
    QApplication::setFont(original);
}

TEST(ReportMessageDialogTest, CodeLabelOnlyWithACode) {
    ReportMessageDialog without({"Norvik", "", 2, false, ""});
    // isVisible stays false for any widget of an unshown window, so each dialog is shown before
    // its label is checked.
    without.show();
    EXPECT_FALSE(Child<QLabel>(&without, "codeLabel")->isVisible());
    ReportMessageDialog with({"Norvik", "01234 56789", 2, false, ""});
    with.show();
    EXPECT_TRUE(Child<QLabel>(&with, "codeLabel")->isVisible());
    EXPECT_EQ(Child<QLabel>(&with, "codeLabel")->text(), "Code:");
    EXPECT_EQ(Child<QLabel>(&with, "codeText")->text(), "01234 56789");
}

TEST(ReportMessageDialogTest, MarkupInTheProductNameIsShownAsWritten) {
    // "%d" and "%n" must come through unchanged, as must the tags and the RTF-style braces. That
    // shows the name is never put through a format string or rendered as markup.
    const std::string name = "<b>Nor</b>vik {\\rtf1\\b x} %d %n";
    ReportMessageDialog dialog({name, "<i>1</i>", 2, false, ""});
    EXPECT_EQ(Bytes(dialog.windowTitle()), name + " - Error");
    EXPECT_NE(Bytes(Child<QLabel>(&dialog, "messageText")->text()).find(name), std::string::npos);
    ExpectEveryLabelPlain(&dialog);
}

TEST(ReportMessageDialogTest, AdditionalTextTakesAtMost1024Characters) {
    ReportMessageDialog dialog({"Norvik", "", 2, false, ""});
    dialog.show();
    auto* box = Child<QPlainTextEdit>(&dialog, "additionalText");
    // 1100 typed characters leave exactly 1024 in the box. The characters past the limit are
    // dropped as they are typed.
    QTest::keyClicks(box, QString(1100, QLatin1Char('a')));
    EXPECT_EQ(box->toPlainText().size(), 1024);

    // Text put in the middle is cut where it no longer fits; what was there stays.
    box->setPlainText(QString(1020, QLatin1Char('x')));
    // The box holds 1020 characters, leaving room for 4 more. Of the ten digits inserted at
    // position 10, only "0123" are kept, and the 1010 x's after them stay. The total is 10 + 4 +
    // 1010 = 1024.
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(10);
    box->setTextCursor(cursor);
    box->insertPlainText(QStringLiteral("0123456789"));
    EXPECT_EQ(box->toPlainText(),
              QString(10, QLatin1Char('x')) + "0123" + QString(1010, QLatin1Char('x')));

    // Characters outside the basic plane count once and are never split.
    QString emoji;
    // This builds 1030 copies of a four-byte UTF-8 character outside the basic plane. Each copy
    // takes two UTF-16 units in a QString.
    for (int i = 0; i < 1030; ++i) {
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    box->setPlainText(emoji);
    const QString kept = box->toPlainText();
    // The limit counts characters, so 1024 are kept, which is 2048 UTF-16 units. The last unit is
    // a low surrogate, so no pair is cut in half.
    EXPECT_EQ(kept.size(), 2048);
    EXPECT_TRUE(kept.back().isLowSurrogate());
}

TEST(ReportMessageDialogTest, ButtonsDecideWhatIsKept) {
    // Each row gives the way the dialog is ended, the result Run must return, and the texts the
    // dialog reports afterwards. Only firstButton (result 1) keeps what was typed.
    const struct {
        const char* action;
        int result;
        const char* additional;
        const char* email;
    } cases[] = {
        {"first", 1, "steps\nmore", "me@example.com"},
        {"second", 2, "", ""},
        {"escape", 2, "", ""},
        {"view", 3, "", ""},
    };
    for (const auto& c : cases) {
        ReportMessageDialog dialog({"Norvik", "", 2, false, ""});
        // All typing happens inside Run's event loop, and then one action ends the loop.
        QTimer::singleShot(0, &dialog, [&dialog, &c] {
            QTest::keyClicks(dialog.findChild<QPlainTextEdit*>("additionalText"), "steps");
            // Return in a QPlainTextEdit inserts a line break, which is where the "\n" in the
            // expected text comes from.
            QTest::keyClick(dialog.findChild<QPlainTextEdit*>("additionalText"), Qt::Key_Return);
            QTest::keyClicks(dialog.findChild<QPlainTextEdit*>("additionalText"), "more");
            QTest::keyClicks(dialog.findChild<QLineEdit*>("emailText"), "me@example.com");
            const std::string action = c.action;
            if (action == "first") {
                QTest::mouseClick(dialog.findChild<QPushButton*>("firstButton"), Qt::LeftButton);
            } else if (action == "second") {
                QTest::mouseClick(dialog.findChild<QPushButton*>("secondButton"), Qt::LeftButton);
            } else if (action == "escape") {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                QTest::mouseClick(dialog.findChild<HyperlinkLabel*>("viewReportLink"),
                                  Qt::LeftButton);
            }
        });
        EXPECT_EQ(dialog.Run(), c.result) << c.action;
        EXPECT_EQ(dialog.AdditionalText(), c.additional) << c.action;
        EXPECT_EQ(dialog.EmailText(), c.email) << c.action;
    }
}

TEST(ReportMessageDialogTest, TypedTextsCanBeGivenToTheNextDialog) {
    ReportMessageDialog first({"Norvik", "", 2, false, ""});
    QTimer::singleShot(0, &first, [&first] {
        QTest::keyClicks(first.findChild<QPlainTextEdit*>("additionalText"), "steps ");
        // The check mark is inserted directly rather than typed. This checks that a non-ASCII
        // character survives the trip into the std::string accessors.
        first.findChild<QPlainTextEdit*>("additionalText")->insertPlainText(QStringLiteral("✓"));
        QTest::keyClicks(first.findChild<QLineEdit*>("emailText"), "me@example.com");
        QTest::mouseClick(first.findChild<HyperlinkLabel*>("viewReportLink"), Qt::LeftButton);
    });
    EXPECT_EQ(first.Run(), ReportMessageDialog::kResultViewReport);
    // The view-report result reports no additional text, but the typed-text accessors still hold
    // what was entered. They are kept so the texts can be carried over.
    EXPECT_EQ(first.AdditionalText(), "");
    EXPECT_EQ(first.TypedAdditionalText(), "steps ✓");
    EXPECT_EQ(first.TypedEmailText(), "me@example.com");

    ReportMessageDialog second({"Norvik", "", 2, false, ""});
    // The texts are restored before Run. The " more" typed afterwards is appended to the restored
    // text.
    second.RestoreTypedTexts(first.TypedAdditionalText(), first.TypedEmailText());
    QTimer::singleShot(0, &second, [&second] {
        QTest::keyClicks(second.findChild<QPlainTextEdit*>("additionalText"), " more");
        QTest::mouseClick(second.findChild<QPushButton*>("firstButton"), Qt::LeftButton);
    });
    EXPECT_EQ(second.Run(), ReportMessageDialog::kResultSend);
    EXPECT_EQ(second.AdditionalText(), "steps ✓ more");
    EXPECT_EQ(second.EmailText(), "me@example.com");
}

TEST(ReportMessageDialogTest, HelpOpensTheGivenFileOrSaysItIsNotFound) {
    {
        FakeDesktop desktop(0);
        ReportMessageDialog dialog({"Norvik", "", 2, false, "/opt/norvik/err_rep.chm"});
        QTest::mouseClick(Child<HyperlinkLabel>(&dialog, "helpLink"), Qt::LeftButton);
        // The help path is handed to the opener exactly as given, even though no such file exists.
        EXPECT_EQ(desktop.Opened(), std::vector<std::string>{"/opt/norvik/err_rep.chm"});
    }
    // This opener exits with 4, which the dialog reports as a failure.
    FakeDesktop failing(4);
    ReportMessageDialog dialog({"Norvik", "", 2, false, "/opt/norvik/err_rep.chm"});
    QString notice;
    // The box is shown modally while the opener's result is handled. The poller is therefore set
    // up before OpenHelp, and the test then waits up to 30 s for the text.
    OnNextModal([&notice](QWidget* box) { notice = qobject_cast<QMessageBox*>(box)->text(); });
    dialog.OpenHelp();
    EXPECT_TRUE(QTest::qWaitFor([&notice] { return !notice.isEmpty(); }, 30000));
    EXPECT_EQ(notice, "Help File not found");
}

// A desktop where nothing opens the help file, but a page beside it opens in the browser.
TEST(ReportMessageDialogTest, HelpPageBesideTheHelpFileWhenNothingOpensIt) {
    // Any target ending in ".chm" makes the opener exit with 4 without recording anything. An
    // ".html" target is recorded and exits with 0.
    FakeDesktop desktop(0, "*.chm) exit 4 ;;");
    TempFolder host;
    const std::string help = host / "err_rep.chm";
    const std::string page = host / "err_rep.html";
    WriteFile(help, "ITSF");
    WriteFile(page, "<html></html>");
    ReportMessageDialog dialog({"Norvik", "", 2, false, help});
    // helpFinished carries a bool. It is true here because the page beside the help file was
    // opened.
    QSignalSpy finished(&dialog, &ReportMessageDialog::helpFinished);
    dialog.OpenHelp();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(desktop.Opened(), std::vector<std::string>{page});

    std::filesystem::remove(page);  // neither opens: the user is told
    QString notice;
    OnNextModal([&notice](QWidget* box) { notice = qobject_cast<QMessageBox*>(box)->text(); });
    // With the help file refused and no page beside it, the same "Help File not found" notice as
    // before appears.
    dialog.OpenHelp();
    EXPECT_TRUE(QTest::qWaitFor([&notice] { return !notice.isEmpty(); }, 30000));
    EXPECT_EQ(notice, "Help File not found");
}

// A desktop whose opener takes its time (a browser run in the foreground): the dialogs go on
// answering meanwhile.
TEST(ReportMessageDialogTest, OpeningHelpOrALinkNeverHoldsTheDialog) {
    // The held opener waits for Release() before it records or exits.
    FakeDesktop desktop(0, "", true);
    ReportMessageDialog report({"Norvik", "", 2, false, "/opt/norvik/err_rep.chm"});
    QTimer::singleShot(0, &report, [&report] {
        QTest::mouseClick(report.findChild<HyperlinkLabel*>("helpLink"), Qt::LeftButton);
        QTest::mouseClick(report.findChild<QPushButton*>("firstButton"), Qt::LeftButton);
    });
    // Run returns Send even though the help opener is still waiting. Opening the file does not
    // block the dialog.
    EXPECT_EQ(report.Run(), ReportMessageDialog::kResultSend);
    EXPECT_FALSE(desktop.Finished()) << "the dialog answered while the opener still ran";

    // The response dialog's text holds an address, so its link can be clicked while the first
    // opener is still held.
    ResponseDialog response("Norvik", "See http://example.com/fix for a fix.", 4);
    QTimer::singleShot(0, &response, [&response] {
        QTest::mouseClick(response.Link(), Qt::LeftButton);
        QTest::mouseClick(response.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    EXPECT_EQ(response.Run(), 1);
    EXPECT_FALSE(desktop.Finished());
    // Lets both held openers go on to record and exit.
    desktop.Release();
    // Both openers end about the same time; the one that writes last is recorded.
    const auto opened = desktop.Opened();
    EXPECT_TRUE(opened == std::vector<std::string>{"/opt/norvik/err_rep.chm"} ||
                opened == std::vector<std::string>{"http://example.com/fix"});
    QTest::qWait(1000);  // the other one ends before the desktop goes away
}

// ---- Details dialog --------------------------------------------------------------------------

TEST(FilePreviewTest, LengthFollowsTheBlockRule) {
    TempFolder temp;
    // The sizes sit on each side of 1024, 32768 and 33792. The preview is capped at 33792 bytes,
    // which is 33 × 1024, and a smaller file is shown whole.
    for (const std::size_t size :
         {0u, 1u, 1023u, 1024u, 1025u, 32768u, 32769u, 33792u, 33793u, 102400u}) {
        const std::string path = temp / ("f" + std::to_string(size));
        WriteFile(path, std::string(size, 'a'));
        EXPECT_EQ(BuildFilePreview(path).size(), std::min<std::size_t>(size, 33792)) << size;
    }
    // A missing file, a folder and an empty path each give an empty preview.
    EXPECT_EQ(BuildFilePreview(temp / "missing"), "");
    EXPECT_EQ(BuildFilePreview(temp.Path()), "");
    EXPECT_EQ(BuildFilePreview(""), "");
}

TEST(FilePreviewTest, OnlyPrintableAsciiIsShown) {
    TempFolder temp;
    std::string all;
    std::string expected;
    // Every byte value from 0 to 255 is listed once. Printable ASCII (0x20 to 0x7e) is shown as it
    // is and every other byte becomes '.', one output character per input byte.
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        expected += b >= 0x20 && b <= 0x7e ? static_cast<char>(b) : '.';
    }
    WriteFile(temp / "all", all);
    EXPECT_EQ(BuildFilePreview(temp / "all"), expected);
}

TEST(DetailsDialogTest, NoFilesMeansAnEmptyListWithoutColumns) {
    // With no files, the list has no rows and no header, and there is no preview.
    DetailsDialog dialog("", {});
    EXPECT_EQ(dialog.windowTitle(), "View Error Report");
    EXPECT_EQ(dialog.FileList()->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog.FileList()->isHeaderHidden());
    EXPECT_EQ(dialog.PreviewText(), "");
}

TEST(DetailsDialogTest, RowsColumnsAndPreviewOfTheSelectedFile) {
    TempFolder temp;
    const std::string text = temp / "notes.txt";
    // The content is 18 bytes: 8 + 1 + 4 + 1 + 3 + 1. The newline, the tab and 0x01 each show as
    // '.', which gives "line one.line.two.".
    WriteFile(text, "line one\nline\ttwo\x01");
    const std::string missing = temp / "gone.dmp";
    // The second file does not exist but is still listed. Its ".dmp" extension alone makes its
    // type "Memory dump", and its description keeps its markup as plain text.
    DetailsDialog dialog("Norvik <b>", {{text, "Your notes"}, {missing, "<i>dump</i>"}});
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Norvik <b>");
    QTreeWidget* list = dialog.FileList();
    ASSERT_EQ(list->columnCount(), 4);
    const QStringList headers{"Name", "Location", "Type", "Size"};
    // Column widths are fixed in pixels, not fitted to the contents.
    const int widths[] = {114, 150, 100, 100};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(list->headerItem()->text(column), headers[column]);
        EXPECT_EQ(list->columnWidth(column), widths[column]);
    }
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    QTreeWidgetItem* first = list->topLevelItem(0);
    EXPECT_EQ(first->text(0), "notes.txt");
    EXPECT_EQ(Bytes(first->text(1)), text);
    EXPECT_FALSE(first->text(2).isEmpty());
    EXPECT_EQ(first->text(3), "18");
    EXPECT_TRUE(first->textAlignment(3) & Qt::AlignRight);
    // The first row is selected when the dialog opens, and its preview and description are shown.
    EXPECT_EQ(list->currentItem(), first);
    EXPECT_EQ(dialog.PreviewText(), "line one.line.two.");
    EXPECT_EQ(Bytes(Child<QLabel>(&dialog, "nameText")->text()), text);
    // The type column is checked against Qt's MIME database comment for text/plain rather than a
    // literal, so it matches whatever that database says.
    EXPECT_EQ(first->text(2), QMimeDatabase().mimeTypeForName("text/plain").comment());
    EXPECT_EQ(list->topLevelItem(1)->text(2), "Memory dump");
    EXPECT_EQ(Child<QLabel>(&dialog, "descriptionText")->text(), "Your notes");

    const QRect row = list->visualItemRect(list->topLevelItem(1));
    // Clicking the middle of the second row selects it. The description follows, and the missing
    // file's preview is empty.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(Child<QLabel>(&dialog, "descriptionText")->text(), "<i>dump</i>");
    EXPECT_EQ(dialog.PreviewText(), "");
    ExpectEveryLabelPlain(&dialog);
}

TEST(DetailsDialogTest, DoubleClickOpensTheFile) {
    FakeDesktop desktop(0);
    TempFolder temp;
    const std::string file = temp / "Report.xml";
    WriteFile(file, "<r/>");
    DetailsDialog dialog("", {{file, ""}});
    dialog.show();
    QTreeWidget* list = dialog.FileList();
    const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
    // The single click selects the row first, then the double click opens it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(desktop.Opened(), std::vector<std::string>{file});
}

// The memory dump is not handed to whatever the desktop opens ".dmp" with (a packet viewer):
// its folder is opened instead.
TEST(DetailsDialogTest, DoubleClickOnTheMemoryDumpOpensItsFolder) {
    FakeDesktop desktop(0);
    TempFolder temp;
    const std::string dump = temp / "MemDump.dmp";
    WriteFile(dump, "MDMP");
    DetailsDialog dialog("", {{dump, "Memory dump of the process"}});
    dialog.show();
    QTreeWidget* list = dialog.FileList();
    EXPECT_EQ(list->topLevelItem(0)->text(2), "Memory dump");
    const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    // The opener gets the dump's folder, not the dump file itself.
    EXPECT_EQ(desktop.Opened(), std::vector<std::string>{temp.Path()});
}

// A long path ends in an ellipsis with the whole path in its tooltip, and the dialog keeps its
// size whichever file is selected, in the desktop's usual font sizes.
TEST(DetailsDialogTest, LongPathsEndInAnEllipsisAndTheSizeStays) {
    const QFont original = QApplication::font();
    TempFolder temp;
    const std::string shortPath = temp / "a.txt";
    // Two 60-character folder names make the path far wider than the name label at either font
    // size.
    const std::string longPath =
        temp / (std::string(60, 'd') + "/" + std::string(60, 'e') + "/Report.xml");
    WriteFile(shortPath, "a");
    WriteFile(longPath, "<r/>");
    const std::string longDescription(400, 'w');
    for (const int points : {9, 12}) {
        QFont desktop(QStringLiteral("DejaVu Sans"));
        desktop.setPointSize(points);
        QApplication::setFont(desktop);
        DetailsDialog dialog("", {{shortPath, "short"}, {longPath, longDescription}});
        dialog.show();
        QCoreApplication::processEvents();
        // The size after opening is the reference. Selecting either file must leave it unchanged.
        const QSize opened = dialog.size();
        auto* name = Child<ElidedLabel>(&dialog, "nameText");
        EXPECT_FALSE(name->IsElided()) << points;
        dialog.ShowFile(1);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.size(), opened) << points;
        EXPECT_EQ(Bytes(name->text()), longPath) << points;
        EXPECT_TRUE(name->IsElided()) << points;
        // U+2026 is the horizontal ellipsis character.
        EXPECT_TRUE(name->ShownText().endsWith(QChar(0x2026))) << points;
        // The elided text must fit inside the label's contents width at its own font metrics.
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->ShownText()),
                  name->contentsRect().width())
            << points;
        EXPECT_TRUE(name->toolTip().contains(QString::fromStdString(longPath))) << points;
        dialog.ShowFile(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.size(), opened) << points;
    }
    QApplication::setFont(original);
}

// ---- Progress dialog -------------------------------------------------------------------------

TEST(ProgressDialogTest, BarFollowsPositionsWithinTheRange) {
    ProgressDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Sending Data");
    // The dialog is not modal, so the code sending data keeps running while it is shown.
    EXPECT_FALSE(dialog.isModal());
    dialog.SetRange(100);
    EXPECT_TRUE(dialog.SetPos(50));
    EXPECT_EQ(dialog.Bar()->value(), 50);
    // A position beyond the range is refused, and the bar keeps its previous value.
    EXPECT_FALSE(dialog.SetPos(150));
    EXPECT_EQ(dialog.Bar()->value(), 50);
    // Within one frame of the last paint the position waits, and the latest one is painted at
    // the end of the frame.
    EXPECT_TRUE(dialog.SetPos(70));
    // 70 and 100 both come within one frame of the paint of 50. So 70 waits, 100 replaces it, and
    // only 100 reaches the bar when the frame ends.
    EXPECT_TRUE(dialog.SetPos(100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.HasPendingPaint(); }));
    EXPECT_EQ(dialog.Bar()->value(), dialog.Bar()->maximum());
    EXPECT_EQ(dialog.UpdateCount(), 3);

    // 2^40 is beyond the int range of QProgressBar. The dialog maps positions onto the bar's own
    // scale, so half the range shows as maximum / 2.
    const std::uint64_t huge = std::uint64_t{1} << 40;
    dialog.SetRange(huge);  // a new range shows at once and drops what was waiting
    EXPECT_FALSE(dialog.HasPendingPaint());
    EXPECT_TRUE(dialog.SetPos(huge / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.HasPendingPaint(); }));
    EXPECT_EQ(dialog.Bar()->value(), dialog.Bar()->maximum() / 2);
}

TEST(ProgressDialogTest, CancelCloseBoxAndEscapeAllCancelOnce) {
    // Each of the three ways is tried on a fresh dialog.
    for (const char* how : {"button", "escape", "close"}) {
        ProgressDialog dialog;
        dialog.SetRange(10);
        dialog.show();
        QSignalSpy spy(&dialog, &ProgressDialog::cancelRequested);
        const std::string way = how;
        if (way == "button") {
            QTest::mouseClick(Child<QPushButton>(&dialog, "cancelButton"), Qt::LeftButton);
        } else if (way == "escape") {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            dialog.close();
        }
        // A second press after the first cancel must not emit cancelRequested again. The dialog
        // must also stay on screen, even after close().
        QTest::mouseClick(Child<QPushButton>(&dialog, "cancelButton"), Qt::LeftButton);
        EXPECT_TRUE(dialog.IsCancelled()) << how;
        EXPECT_EQ(spy.count(), 1) << how;
        EXPECT_TRUE(dialog.isVisible()) << how;
    }
}

// ---- Response dialog and hyperlink -----------------------------------------------------------

TEST(WebAddressTest, FirstHttpAddressElseFirstWwwToTheNextBlank) {
    const struct {
        const char* text;
        std::optional<std::string> address;
    } cases[] = {
        {"Visit http://a.example/fix?id=1 now", "http://a.example/fix?id=1"},
        {"see www.example.org", "www.example.org"},
        {"www.first.example then http://second.example", "http://second.example"},
        {"ends with http://", "http://"},
        {"line\nhttp://a.example/x\nnext", "http://a.example/x"},
        {"tab\twww.x.example\tmore", "www.x.example"},
        {"https://secure.example only", "https://secure.example"},
        {"see https://www.example.com/x", "https://www.example.com/x"},
        {"www.first.example then https://second.example", "https://second.example"},
        {"https://a.example and http://b.example", "https://a.example"},
        {"nothing here", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindWebAddress(c.text), c.address) << c.text;
    }
    EXPECT_EQ(WebTargetForOpen("www.example.org/a"), "http://www.example.org/a");
    EXPECT_EQ(WebTargetForOpen("http://example.org"), "http://example.org");
    EXPECT_EQ(WebTargetForOpen("https://www.example.org"), "https://www.example.org");
}

TEST(ResponseDialogTest, AddressShowsThePromptAndTheLink) {
    // The third argument becomes the link's kind, here 3.
    ResponseDialog dialog("Norvik", "Thanks! Details: http://example.com/r?id=5 (ref 5)", 3);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Norvik");
    EXPECT_TRUE(Child<QLabel>(&dialog, "linkPrompt")->isVisible());
    EXPECT_EQ(Child<QLabel>(&dialog, "linkPrompt")->text(),
              "To visit the Web page to fix and/or read about this problem click here:");
    EXPECT_TRUE(dialog.Link()->isVisible());
    EXPECT_EQ(dialog.Link()->text(), "http://example.com/r?id=5");
    EXPECT_EQ(dialog.Link()->Url(), "http://example.com/r?id=5");
    EXPECT_EQ(dialog.Link()->LinkKind(), 3);
    // The text holds more than the address, so the link waits for a click instead of opening at
    // once.
    EXPECT_FALSE(dialog.OpensAtOnce());

    ResponseDialog plain("Norvik", "Thank you for your report.", 2);
    plain.show();
    EXPECT_FALSE(Child<QLabel>(&plain, "linkPrompt")->isVisible());
    EXPECT_FALSE(plain.Link()->isVisible());
    ResponseDialog whole("Norvik", "www.example.com", 2);
    // A text that is nothing but an address makes the dialog open it at once.
    EXPECT_TRUE(whole.OpensAtOnce());
}

TEST(ResponseDialogTest, TextIsPlainAndAtMost1024Characters) {
    const std::string rtf = "{\\rtf1\\ansi {\\b bold?}} <script>alert(1)</script>";
    // The RTF and script markup come first, followed by 2000 z's. The box keeps the first 1024
    // characters exactly as written.
    ResponseDialog dialog("", rtf + std::string(2000, 'z'), 4);
    const QString shown = Child<QPlainTextEdit>(&dialog, "messageText")->toPlainText();
    EXPECT_EQ(shown.size(), 1024);
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(rtf)));
    ExpectEveryLabelPlain(&dialog);
}

TEST(ResponseDialogTest, EscapeAndCloseBoxDoNothingOkCloses) {
    ResponseDialog dialog("Norvik", "Thank you.", 2);
    // Escape and close() both leave the dialog up. Only OK ends Run, with result 1.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Run(), 1);
}

TEST(HyperlinkTest, ColoursUnderlineAndCursor) {
    QWidget host;
    auto* link = new HyperlinkLabel("http://example.com/<b>", &host);
    host.show();
    // Without a hover or a visit, the link shows in (0, 0, 238) and is not underlined.
    EXPECT_EQ(link->TextColour(), QColor(0, 0, 238));
    EXPECT_FALSE(link->IsUnderlined());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->textFormat(), Qt::PlainText);

    // sendEvent dispatches at once, so the hover state can be checked on the next line.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->IsHovering());
    EXPECT_EQ(link->TextColour(), QColor(255, 0, 0));
    EXPECT_TRUE(link->IsUnderlined());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_FALSE(link->IsUnderlined());
    EXPECT_EQ(link->TextColour(), QColor(0, 0, 238));

    // kUnderlineAlways underlines without a hover, and kUnderlineNever keeps the underline off
    // even while hovering.
    link->SetUnderline(HyperlinkLabel::kUnderlineAlways);
    EXPECT_TRUE(link->IsUnderlined());
    link->SetUnderline(HyperlinkLabel::kUnderlineNever);
    QApplication::sendEvent(link, &enter);
    EXPECT_FALSE(link->IsUnderlined());

    // The tooltip escapes '<' and '>' as entities, so the address shows as written rather than as
    // markup.
    link->SetUrl("http://example.com/<b>x</b>");
    EXPECT_TRUE(link->toolTip().contains("&lt;b&gt;x&lt;/b&gt;"));
}

TEST(HyperlinkTest, ClickOpensMarksVisitedAndReachesTheDialogForErrorKindsOnly) {
    FakeDesktop desktop(0);
    for (int kind = 0; kind <= 4; ++kind) {
        // Every kind from 0 to 4 opens the address and marks the link visited. The clicked signal
        // reaches the dialog for kinds 2 and 3 only.
        HyperlinkLabel link("www.example.com");
        link.SetUrl("www.example.com");
        link.SetLinkKind(kind);
        link.show();
        QSignalSpy spy(&link, &HyperlinkLabel::clicked);
        QSignalSpy verdict(&link, &HyperlinkLabel::openFinished);
        QTest::mouseClick(&link, Qt::LeftButton);
        EXPECT_TRUE(link.IsVisited());
        EXPECT_EQ(link.TextColour(), QColor(85, 26, 139));
        // Waiting for openFinished keeps each opener from overlapping the next iteration's.
        ASSERT_TRUE(verdict.wait(30000)) << kind;
        EXPECT_EQ(spy.count(), kind == 2 || kind == 3 ? 1 : 0) << kind;
    }
    EXPECT_EQ(desktop.Opened(), std::vector<std::string>{"http://www.example.com"});

    // A label with no address still emits clicked, but nothing is opened and it does not turn
    // visited.
    HyperlinkLabel noAddress("View report.");
    noAddress.show();
    QSignalSpy spy(&noAddress, &HyperlinkLabel::clicked);
    QTest::mouseClick(&noAddress, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(noAddress.IsVisited());
}

TEST(HyperlinkTest, FailedOpenSaysSoAndStillCountsAsVisited) {
    // This opener exits with 3, so opening fails.
    FakeDesktop desktop(3);
    HyperlinkLabel link("http://example.com/");
    link.SetUrl("http://example.com/");
    link.show();
    QString notice;
    OnNextModal([&notice](QWidget* box) { notice = qobject_cast<QMessageBox*>(box)->text(); });
    QSignalSpy verdict(&link, &HyperlinkLabel::openFinished);
    link.Open();
    // The link is marked visited as soon as the open starts, before the opener's result is known.
    EXPECT_TRUE(link.IsVisited());
    ASSERT_TRUE(verdict.wait(30000));
    EXPECT_FALSE(verdict.front().front().toBool());
    EXPECT_EQ(notice, "Couldn't open URL");
}

// A long address ends in an ellipsis within the dialog's width, the whole of it in the tooltip;
// the link still opens the whole address.
TEST(ResponseDialogTest, LongAddressEndsInAnEllipsis) {
    FakeDesktop desktop(0);
    // The 300 q's make the address far wider than the dialog.
    const std::string address = "https://support.example.com/" + std::string(300, 'q');
    ResponseDialog dialog("Norvik", "Fixed, see " + address, 4);
    dialog.show();
    QCoreApplication::processEvents();
    HyperlinkLabel* link = dialog.Link();
    EXPECT_EQ(Bytes(link->text()), address);
    EXPECT_TRUE(link->IsElided());
    EXPECT_TRUE(link->ShownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(dialog.rect().contains(link->geometry()));
    EXPECT_TRUE(link->toolTip().contains(QString::fromStdString(address)));
    QSignalSpy verdict(link, &HyperlinkLabel::openFinished);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(verdict.wait(30000));
    // Although the label shows an elided text, the opener receives the whole address unchanged.
    EXPECT_EQ(desktop.Opened(), std::vector<std::string>{address});
}

// "View report." and the response's link are reached with Tab and activated with Return or
// Space, as with a click.
TEST(HyperlinkTest, LinksAreReachedAndActivatedWithTheKeyboard) {
    ReportMessageDialog report({"Norvik", "", 2, false, ""});
    QTimer::singleShot(0, &report, [&report] {
        QWidget* view = report.findChild<HyperlinkLabel*>("viewReportLink");
        // At most 10 Tabs move the focus forward until it reaches the view-report link.
        for (int tab = 0; tab < 10 && report.focusWidget() != view; ++tab) {
            QTest::keyClick(report.focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(report.focusWidget(), view);
        // Return on the focused link ends Run with the same result as a click.
        QTest::keyClick(view, Qt::Key_Return);
    });
    EXPECT_EQ(report.Run(), ReportMessageDialog::kResultViewReport);

    // The report part above opens nothing, so the fake desktop is only needed from here on.
    FakeDesktop desktop(0);
    ResponseDialog response("Norvik", "See http://example.com/fix", 2);
    QTimer::singleShot(0, &response, [&response] {
        HyperlinkLabel* link = response.Link();
        for (int tab = 0; tab < 10 && response.focusWidget() != link; ++tab) {
            QTest::keyClick(response.focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(response.focusWidget(), link);
        // Space on the focused link opens the address and closes the dialog, as a click would.
        QTest::keyClick(link, Qt::Key_Space);
    });
    EXPECT_EQ(response.Run(), ResponseDialog::kClosedByUser);  // closed by the link, kind 2
    EXPECT_EQ(desktop.Opened(), std::vector<std::string>{"http://example.com/fix"});
}

// ---- Proxy credentials ------------------------------------------------------------------------

TEST(ProxyCredentialsDialogTest, NamesTheProxyAsWrittenAndHidesThePassword) {
    // The proxy name's markup is shown as plain text inside the prompt.
    ProxyCredentialsDialog dialog("<b>proxy</b>:3128");
    EXPECT_EQ(Child<QLabel>(&dialog, "prompt")->text(),
              "The proxy server <b>proxy</b>:3128 asks for a user name and password.");
    EXPECT_EQ(Child<QLineEdit>(&dialog, "password")->echoMode(), QLineEdit::Password);
    ExpectEveryLabelPlain(&dialog);
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::keyClicks(dialog.findChild<QLineEdit*>("userName"), "jane");
        // The password is kept exactly as typed, its blank included.
        QTest::keyClicks(dialog.findChild<QLineEdit*>("password"), "pa ss");
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.Run());
    EXPECT_EQ(dialog.UserName(), "jane");
    EXPECT_EQ(dialog.Password(), "pa ss");
}

// ---- Message boxes ---------------------------------------------------------------------------

TEST(MessageBoxTest, TextIsPlainAndButtonsAreTheOnesAsked) {
    // The arguments are parent, title, text, icon, and whether the box asks a yes/no question.
    // With false, the box offers only OK.
    auto ok = MakeMessageBox(nullptr, "", "<b>Com Error</b>", QMessageBox::Critical, false);
    EXPECT_EQ(ok->textFormat(), Qt::PlainText);
    EXPECT_EQ(ok->icon(), QMessageBox::Critical);
    EXPECT_EQ(ok->standardButtons(), QMessageBox::Ok);
    auto question =
        MakeMessageBox(nullptr, "Norvik", "Failed to send the report. Would you like to retry?",
                       QMessageBox::Question, true);
    // A question offers Yes and No, and Escape answers No.
    EXPECT_EQ(question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question->escapeButton(), question->button(QMessageBox::No));
}

// A short text does not squeeze the title bar: the box is wider than its title.
TEST(MessageBoxTest, BoxIsWideEnoughForItsTitle) {
    const QString title = QStringLiteral("Norvik Sketchpad Studio");
    auto box = MakeMessageBox(nullptr, title, "Com Error", QMessageBox::Critical, false);
    box->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->windowTitle(), title);
    // The box is wider than its title text, which keeps a short message from squeezing the title
    // bar. It also carries a window icon.
    EXPECT_GT(box->width(), box->fontMetrics().horizontalAdvance(title));
    EXPECT_FALSE(box->windowIcon().isNull());
}

}  // namespace
}  // namespace nvse::dialogs
