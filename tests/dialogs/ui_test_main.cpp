// The dialog classes are tested in this process: a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "dialog_style.h"

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setFont(nvse::dialogs::DesktopFont());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
