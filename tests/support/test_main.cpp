// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry: every test case runs with its own settings folder, runtime
// folder and temporary folder, made before the case starts and removed after
// it ends, and with no stop asked for, so cases pass in any order and in
// one process. Programs with windows run under the offscreen platform.

#include "platform/core/stop_signals.h"

#include "support/testing_system_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#ifdef NMS_TEST_GUI
#include <QApplication>
#include <QTest>
#include <QWidget>
#endif

namespace {

class CFreshFolders final : public ::testing::EmptyTestEventListener {
public:
    explicit CFreshFolders(QString strBase) : m_strBase(std::move(strBase)) {}

    // Called before the fixture is made, so its constructor already sees them.
    void OnTestStart(const ::testing::TestInfo&) override
    {
        Enter();
        ReleaseHeldButtons();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        EndPendingExit();
        m_pCase.reset();
        m_pRuntime.reset();
    }

    bool Enter()
    {
        m_pCase = std::make_unique<QTemporaryDir>(m_strBase + QStringLiteral("/case-XXXXXX"));
        // Local socket names are short (108 bytes): the runtime folder sits
        // in the system's temporary folder, also when a test program runs
        // another one inside its own folders.
        m_pRuntime = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/nms-run-XXXXXX"));
        if (!m_pCase->isValid() || !m_pRuntime->isValid()) {
            std::fprintf(stderr, "cannot make the folders for the test case in %s\n", qPrintable(m_strBase));
            return false;
        }
        const QString strHome = m_pCase->path();
        const QString strConfig = strHome + QStringLiteral("/config");
        const QString strTemp = strHome + QStringLiteral("/tmp");
        QDir().mkpath(strTemp);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(strConfig));
        // The collector's device registry goes here, never to the user's own.
        qputenv("XDG_STATE_HOME", QFile::encodeName(strHome + QStringLiteral("/state")));
        qunsetenv("STATE_DIRECTORY");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_pRuntime->path()));
        qputenv("TMPDIR", QFile::encodeName(strTemp));
        qputenv("NMS_TEST_HOME", QFile::encodeName(strHome));
        qunsetenv("TAVIMOOR_SYSCONF_DIR");
        // A stop asked for by an earlier case would keep every prompt shut.
        SetStopRequested(false);
        // The settings store takes its folder from the environment only once.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, strConfig);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, strConfig);
        return true;
    }

private:
    // A case that asked the application to exit while no main loop ran
    // (a stop request, the last window closing) leaves that request
    // standing, and every later event loop, a dialog's too, would return at
    // once. One turn of the main loop takes it up.
    static void EndPendingExit()
    {
        if (!QCoreApplication::instance())
            return;
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    // A case whose clicks opened or closed windows can leave a button down
    // as far as the application knows (the release went to a window that
    // changed); the next case would then only drag.
    static void ReleaseHeldButtons()
    {
#ifdef NMS_TEST_GUI
        const Qt::MouseButtons held = QGuiApplication::mouseButtons();
        if (held == Qt::NoButton)
            return;
        QWidget scratch;
        scratch.resize(20, 20);
        scratch.show();
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            if (held & button)
                QTest::mouseRelease(&scratch, button);
        }
#endif
    }

    QString m_strBase;
    std::unique_ptr<QTemporaryDir> m_pCase;
    std::unique_ptr<QTemporaryDir> m_pRuntime;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    auto* pFolders = new CFreshFolders(home.path());
    // Also for what runs before the first case (the application object).
    if (!pFolders->Enter())
        return 2;
    ::testing::UnitTest::GetInstance()->listeners().Append(pFolders);
    UseTestingSystemFolder();
#ifdef NMS_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int nResult = RUN_ALL_TESTS();
    return nResult;
}
