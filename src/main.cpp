// The console program: the application object's start-up, then the event loop.

#include "platform/core/stop_signals.h"
#include "platform/ui/qt_prompter.h"
#include "res/resource_tables.h"
#include "shell/main_frame.h"
#include "shell/nms_app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnothell"));
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopFileName));
    InitResources();

    CQtPrompter prompter(QString::fromUtf8(kAppTitle));
    CNmsApp app(prompter);
    // SIGTERM and SIGINT close the main window as the user would, so running
    // captures and logs are offered for saving and the sockets are closed.
    // One that comes during the start-up is acted on once the window exists.
    bool bStopRequested = false;
    CStopSignals stopSignals;
    QObject::connect(&stopSignals, &CStopSignals::StopRequested, &app, [&app, &bStopRequested] {
        bStopRequested = true;
        if (CMainFrame* pFrame = app.MainFrame())
            pFrame->close();
    });
    if (!app.InitInstance())
        return 0;
    if (bStopRequested && app.MainFrame())
        app.MainFrame()->close();
    const int nResult = QApplication::exec();
    app.ExitInstance();
    return nResult;
}
