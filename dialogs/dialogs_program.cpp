#include "dialogs_program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/dialog_protocol.h"
#include "common/shared_flag.h"
#include "dialog_style.h"
#include "request_server.h"

namespace {

// Moves the protocol channel off descriptors 0 and 1, so that nothing a library prints to
// standard output can break the protocol: stdin becomes /dev/null and stdout goes to stderr.
bool TakeProtocolChannel(int& input, int& output) {
    input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (input < 0 || output < 0) {
        return false;
    }
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::close(devNull);
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return true;
}

// The flag shared with the library, when it named one with --cancel-flag-fd <n>.
std::optional<nvse::common::SharedFlag> AttachCancelFlag(int argc, char* argv[]) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (nvse::common::dialog_protocol::kCancelFlagOption == argv[i]) {
            const auto fd = nvse::common::dialog_protocol::ParseNumber(argv[i + 1]);
            if (fd && *fd <= static_cast<std::uint64_t>(INT_MAX)) {
                return nvse::common::SharedFlag::Attach(static_cast<int>(*fd));
            }
        }
    }
    return std::nullopt;
}

// The host product's name, when the library named it with --product-name <name>.
std::string ProductName(int argc, char* argv[]) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (nvse::common::dialog_protocol::kProductNameOption == argv[i]) {
            return argv[i + 1];
        }
    }
    return {};
}

}  // namespace

namespace nvse::dialogs {

int RunDialogsProgram(int argc, char* argv[], const std::function<void()>& serving) {
    // A write to a library that has gone away must not kill the program mid-dialog.
    ::signal(SIGPIPE, SIG_IGN);
    int input = -1;
    int output = -1;
    if (!TakeProtocolChannel(input, output)) {
        std::fprintf(stderr, "nvsenderror-dialogs: no protocol channel\n");
        return 2;
    }

    auto cancelFlag = AttachCancelFlag(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nvsenderror-dialogs"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(nvse::dialogs::DesktopFont());
    QApplication::setWindowIcon(nvse::dialogs::ThemeIcon(QStringLiteral("dialog-information"),
                                                         QStyle::SP_MessageBoxInformation));

    nvse::dialogs::RequestServer server(input, output);
    server.SetCancelFlag(cancelFlag ? &*cancelFlag : nullptr);
    server.SetProductName(ProductName(argc, argv));
    if (serving) {
        serving();
    }
    server.Start();
    const int code = QApplication::exec();
    ::close(input);
    ::close(output);
    return code;
}

}  // namespace nvse::dialogs
