// SPDX-License-Identifier: GPL-3.0-or-later
// The console program: the application object's start-up, then the event loop.

#include "shell/console_main.h"

#include "platform/core/stop_signals.h"
#include "platform/ui/qt_prompter.h"
#include "res/resource_tables.h"
#include "shell/console_options.h"
#include "shell/main_frame.h"
#include "shell/nms_app.h"
#include "shell/stop_request.h"

#include <QApplication>

#include <cstdio>

int RunConsole(int argc, char** argv)
{
    // First of all, so a stop that comes during the start-up is not lost.
    CStopSignals::InstallHandlers();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnothell"));
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopFileName));
    InitResources();

    BrokerStartOptions brokerStart;
    QString error;
    if (!ParseConsoleOptions(QApplication::arguments(), brokerStart, error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 2;
    }
    CQtPrompter prompter(QString::fromUtf8(kAppTitle), ProcessStopState());
    CNmsApp app(prompter);
    app.SetBrokerStart(brokerStart);
    // SIGTERM and SIGINT end open dialogs, then close the main window as the
    // user would, asking nothing. One that comes before the event loop runs
    // (or during the login) is acted on once a loop runs.
    CStopSignals stopSignals;
    CStopRequest stopRequest([&app]() -> QWidget* { return app.MainFrame(); });
    QObject::connect(&stopSignals, &CStopSignals::StopRequested, &stopRequest, &CStopRequest::Request);
    if (!app.InitInstance())
        return 0;
    const int nResult = QApplication::exec();
    app.ExitInstance();
    return nResult;
}
