// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM while a modal dialog runs its nested loop: the dialog ends as by
// Cancel (the Password Setting placeholder goes with it), the loops unwind,
// and only then does the main window close; nothing asks, nothing is freed
// under a running loop (the address sanitizer watches the dev build).

#include "platform/core/prompter.h"
#include "platform/core/stop_signals.h"
#include "platform/ui/qt_prompter.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "shell/main_frame.h"
#include "shell/nms_app.h"
#include "settings/settings_keys.h"
#include "shell/stop_request.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the application once for each kind of modal dialog, raises SIGTERM in its own process while
// the dialog is up, and checks the order in which things end. A case's callback blocks in the
// dialog's nested loop, so the statements after it run only once the dialog has returned. A
// polling timer raises the signal, CStopSignals hands it on to CStopRequest as a Qt signal, and
// flags captured by reference keep the outcome for the checks after exec.
struct ModalCase {
    const char* name;
    std::function<void(CNmsApp&)> open;
};

void RunFrameCommand(CNmsApp& app, int nId)
{
    const std::vector<CCommandTarget*> chain = app.MainFrame()->CommandChain();
    RouteCommand(chain, nId);
}

class CStopDuringModalTest : public ::testing::TestWithParam<ModalCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_systemFolder.isValid());
        qputenv("TAVIMOOR_SYSCONF_DIR", QFile::encodeName(m_systemFolder.path()));
        InitResources();
        // Port 0 makes the system pick a free port. The probe closes when SetUp returns, so only
        // the number is kept, in the settings.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        WriteSettingNumber(Setting::ListeningPort, probe.serverPort());
    }
    void TearDown() override
    {
        // The stop state belongs to the process, so without this reset the next case would begin
        // with a stop already requested.
        SetStopRequested(false);
        qunsetenv("TAVIMOOR_SYSCONF_DIR");
    }
    QString PasswordFile() const { return QDir(m_systemFolder.path()).filePath(QStringLiteral("TavimoorNMS")); }

    QTemporaryDir m_systemFolder;
};

TEST_P(CStopDuringModalTest, DialogEndsFirstThenTheMainWindowCloses)
{
    CQtPrompter prompter(QStringLiteral("TavimoorNMS"), ProcessStopState());
    CNmsApp::StartHooks hooks = CNmsApp::ProgramHooks();
    hooks.passLogin = {};
    hooks.offerLeftovers = {};
    hooks.strInstanceSocket = QDir(qEnvironmentVariable("NMS_TEST_HOME")).filePath(QStringLiteral("stop-instance"));
    CNmsApp app(prompter, hooks);
    ASSERT_TRUE(app.InitInstance());
    // A QPointer turns null when the frame is destroyed, so the later checks can ask about it
    // without touching freed memory.
    QPointer<CMainFrame> pFrame = app.MainFrame();

    CStopSignals stopSignals;
    ASSERT_TRUE(stopSignals.IsInstalled());
    CStopRequest stopRequest([&app]() -> QWidget* { return app.MainFrame(); });
    QObject::connect(&stopSignals, &CStopSignals::StopRequested, &stopRequest, &CStopRequest::Request);

    bool bDialogReturned = false;
    bool bFrameAliveAfterDialog = false;
    // Fires only once exec is running, so the dialog's loop is nested inside the main one, as when
    // a user opens it.
    QTimer::singleShot(0, [&] {
        GetParam().open(app);
        bDialogReturned = true;
        bFrameAliveAfterDialog = !pFrame.isNull();
    });
    bool bSignalled = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The timer goes on firing inside the nested loop; the flag keeps it to one SIGTERM, and
        // only after a modal widget is up.
        if (!bSignalled && QApplication::activeModalWidget()) {
            bSignalled = true;
            ::raise(SIGTERM);
        }
    });
    watcher.start(10);
    // A dialog that never ends would hang the run; after 20 seconds exec returns 3 instead of 0
    // and the case fails.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(bSignalled);
    EXPECT_TRUE(bDialogReturned);
    // The window closed only after the dialog's loop had ended.
    EXPECT_TRUE(bFrameAliveAfterDialog);
    // The main loop has ended, so pending deleteLater calls are carried out by hand before the
    // frame is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pFrame.isNull());
    // The Password Setting placeholder went as by Cancel.
    EXPECT_FALSE(QFile::exists(PasswordFile()));
    app.ExitInstance();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, CStopDuringModalTest,
    ::testing::Values(ModalCase{"PasswordSetting", [](CNmsApp& app) { RunFrameCommand(app, ID_PASSWORD); }},
                      ModalCase{"About", [](CNmsApp& app) { RunFrameCommand(app, ID_APP_ABOUT); }},
                      ModalCase{"MessageBox", [](CNmsApp& app) { app.Prompter().MessageBox(QStringLiteral("Note")); }},
                      ModalCase{"FileDialog",
                                [](CNmsApp& app) { app.Prompter().GetOpenFileName(FileDialogRequest{}); }},
                      ModalCase{"CaptureFileOpen", [](CNmsApp& app) { RunFrameCommand(app, ID_FILE_OPEN_CAPTURE); }}),
    [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

} // namespace
