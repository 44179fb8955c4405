// Writes a PNG of every dialog into the folder given as the first argument. Offscreen (the
// default) a picture holds the window's contents; on a display with a window manager
// (scripts/take-screenshots.sh) it holds the whole window as the desktop shows it, title bar
// and frame included. --points N sets the desktop font's size.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <fstream>
#include <functional>

#include "details_dialog.h"
#include "dialog_style.h"
#include "hyperlink_label.h"
#include "message_box.h"
#include "progress_dialog.h"
#include "proxy_credentials_dialog.h"
#include "report_message_dialog.h"
#include "response_dialog.h"

namespace {

using namespace nvse::dialogs;

// Returns false by default, because main picks the offscreen platform when QT_QPA_PLATFORM is
// unset.
bool OnScreen() {
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Lets the event loop run for ms milliseconds.
void Settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    // Each pass processes events for up to 20 ms and then sleeps 10 ms, so the wait can run past
    // ms by about one pass.
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// The window as the desktop shows it: once the window manager has framed it, the part of the
// screen its frame covers.
QPixmap Picture(QWidget* dialog) {
    // Offscreen there is no window manager and no frame, so the widget renders only its own
    // contents.
    if (!OnScreen()) {
        return dialog->grab();
    }
    QElapsedTimer clock;
    clock.start();
    // Waits up to 5 s until the native window exists, is exposed, and has a frame geometry that
    // differs from its geometry, which shows that decorations were added; on timeout it grabs
    // anyway.
    while (!(dialog->windowHandle() != nullptr && dialog->windowHandle()->isExposed() &&
             dialog->frameGeometry() != dialog->geometry()) &&
           clock.elapsed() < 5000) {
        Settle(50);
    }
    Settle(800);  // the window manager draws the frame after the window is shown
    QPixmap picture;
    // Grabs the screen area under the frame and tries up to ten times, 200 ms apart, while the
    // picture is narrower than the dialog, for example a width-0 pixmap from a failed grab.
    for (int attempt = 0; attempt < 10 && picture.width() < dialog->width(); ++attempt) {
        const QRect frame = dialog->frameGeometry();
        picture =
            dialog->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        Settle(200);
    }
    return picture;
}

bool Save(QWidget* dialog, const QString& folder, const QString& name) {
    // processEvents lets layout and showing take effect before the picture; hiding afterwards
    // keeps later dialogs alone on screen.
    dialog->show();
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool saved = Picture(dialog).save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    dialog->hide();
    return saved;
}

std::string SampleFile(const QString& folder, const char* name, const std::string& bytes) {
    const std::string path = QDir(folder).filePath(QString::fromLatin1(name)).toStdString();
    // Binary mode keeps the bytes exact; write errors go unchecked, and only the path is returned
    // for the details dialog.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Only a default: a platform already set in the environment, such as a real display from the
    // screenshot script, is kept, and it must be set before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QFont font = DesktopFont();
    QString folder = QStringLiteral("screenshots");
    // Any argument other than --points with a value names the folder, and the last one wins; a
    // trailing --points becomes the folder name, and a non-numeric size gives 0 from toInt.
    for (int i = 1; i < argc; ++i) {
        if (QLatin1String(argv[i]) == QLatin1String("--points") && i + 1 < argc) {
            font.setPointSize(QString::fromLatin1(argv[++i]).toInt());
        } else {
            folder = QString::fromLocal8Bit(argv[i]);
        }
    }
    QApplication::setFont(font);
    QApplication::setWindowIcon(
        ThemeIcon(QStringLiteral("dialog-information"), QStyle::SP_MessageBoxInformation));
    QDir().mkpath(folder);
    bool ok = true;

    // Each entry gives the output name plus the dialog type number, solution flag and code text
    // passed to ReportMessageDialog.
    const struct {
        const char* name;
        int type;
        bool solution;
        const char* code;
    } reports[] = {
        {"report_error", 2, false, "01234 56789"},
        {"report_fatal_error", 3, false, ""},
        {"report_message", 1, false, ""},
        {"report_data", 4, false, ""},
        {"report_error_known_solution", 2, true, ""},
    };
    for (const auto& report : reports) {
        ReportMessageDialog dialog({"Norvik", report.code, report.type, report.solution, ""});
        // Save comes before && so that it still runs after an earlier failure, while ok keeps any
        // false.
        ok = Save(&dialog, folder, QString::fromLatin1(report.name)) && ok;
    }
    ReportMessageDialog longName(
        {"Norvik Sketchpad Studio Professional Edition for Architects", "", 2, false, ""});
    ok = Save(&longName, folder, QStringLiteral("report_long_product_name")) && ok;

    const QString samples = QDir(folder).filePath(QStringLiteral("sample-files"));
    // Real files are written so the details dialog gets paths that exist.
    QDir().mkpath(samples);
    const std::string header =
        SampleFile(samples, "ReportHeader.xml",
                   "<?xml version=\"1.0\"?>\n<Report><ProductName>Norvik</ProductName>"
                   "<ReportType>Error</ReportType></Report>\n");
    const std::string dump = SampleFile(
        samples, "MemDump.dmp", std::string("MDMP\x93\xa7\0\0", 8) + std::string(4000, '\0'));
    const std::string payload =
        SampleFile(samples, "Report.xml", "<?xml version=\"1.0\"?>\n<Payload/>\n");
    DetailsDialog details(
        "Norvik",
        {{header, "Report header"}, {dump, "Memory dump of the process"}, {payload, "Report"}});
    ok = Save(&details, folder, QStringLiteral("details")) && ok;
    // No name and no files, to capture the empty state.
    DetailsDialog empty("", {});
    ok = Save(&empty, folder, QStringLiteral("details_empty")) && ok;

    ProgressDialog progress;
    // A range of 100 with position 40 shows the bar 40% full.
    progress.SetRange(100);
    progress.SetPos(40);
    ok = Save(&progress, folder, QStringLiteral("progress")) && ok;

    ResponseDialog response(
        "Norvik",
        "Thank you for your report (ID 1042). A fix for this problem is described at "
        "http://support.example.com/kb/1042 and in the release notes.",
        2);
    ok = Save(&response, folder, QStringLiteral("response_with_link")) && ok;
    // The URL has no spaces and is longer than a normal line, so it shows how an unbreakable link
    // wraps.
    ResponseDialog longLink("Norvik",
                            "Thank you. Details: https://support.example.com/kb/norvik/"
                            "sketchpad/2026/crash-on-save-with-large-layers-and-plotter-"
                            "drivers?ref=1042",
                            2);
    ok = Save(&longLink, folder, QStringLiteral("response_with_long_link")) && ok;
    ResponseDialog thanks("Norvik", "Thank you for your report.", 4);
    ok = Save(&thanks, folder, QStringLiteral("response")) && ok;

    ProxyCredentialsDialog proxy("proxy.example.com:3128");
    ok = Save(&proxy, folder, QStringLiteral("proxy_credentials")) && ok;

    const struct {
        const char* name;
        const char* title;
        const char* text;
        QMessageBox::Icon icon;
        bool yesNo;
    } boxes[] = {
        {"message_com_error", "Norvik", "Com Error", QMessageBox::Critical, false},
        {"message_retry", "Norvik", "Failed to send the report. Would you like to retry?",
         QMessageBox::Question, true},
        {"message_archive_error", "Norvik",
         "Error opening file "
         "'/run/user/1000/NVSendError20/norvik.zip'.\n\n\"Src\\\\UploadDataHandler\" (391)",
         QMessageBox::Critical, false},
        {"message_help_not_found", "Norvik - Error", "Help File not found", QMessageBox::NoIcon,
         false},
        {"message_url_not_opened", "Norvik", "Couldn't open URL", QMessageBox::NoIcon, false},
    };
    for (const auto& box : boxes) {
        // The returned owner frees each box at the end of its iteration; Save gets only the raw
        // pointer.
        auto dialog = MakeMessageBox(nullptr, QString::fromUtf8(box.title),
                                     QString::fromUtf8(box.text), box.icon, box.yesNo);
        ok = Save(dialog.get(), folder, QString::fromLatin1(box.name)) && ok;
    }
    // Exits with 1 when any picture failed to save, after all of them were attempted.
    return ok ? 0 : 1;
}
