// Test entry: every test program runs with its own settings folder and
// temporary folder, under the offscreen platform when it has windows.

#include "support/testing_system_folder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef NMS_TEST_GUI
#include <QApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/run")).toLocal8Bit());
    qputenv("NMS_TEST_HOME", home.path().toLocal8Bit());
    UseTestingSystemFolder();
#ifdef NMS_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
