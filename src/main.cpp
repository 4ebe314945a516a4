// The console program: the application object's start-up, then the event loop.

#include "platform/ui/qt_prompter.h"
#include "res/resource_tables.h"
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
    if (!app.InitInstance())
        return 0;
    const int nResult = QApplication::exec();
    app.ExitInstance();
    return nResult;
}
