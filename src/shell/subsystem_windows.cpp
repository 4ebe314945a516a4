// SPDX-License-Identifier: GPL-3.0-or-later
// The subsystems' windows as the program links them. Each subsystem adds
// its factories and hooks here when its windows exist.

#include "datascope/data_scope_open.h"
#include "overview/group_bar_factory.h"
#include "overview/overview_template.h"
#include "prefs/comm_option_dlg.h"
#include "prefs/file_path_dlg.h"
#include "prefs/password_dlg.h"
#include "prefs/screen_set_dlg.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/qt_program_launcher.h"
#include "port/port_window.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "shell/main_frame.h"
#include "shell/nms_app.h"
#include "shell/shell_hooks.h"

#include <QStatusBar>

ShellHooks DefaultShellHooks()
{
    ShellHooks hooks;
    // The tree is handed the launcher as a plain pointer. The shared pointer inside the hook keeps
    // the launcher alive, so the hook must last as long as the tree's actions may use it. It is
    // shared, not unique, because std::function needs a copyable target.
    hooks.createGroupBar = [launcher = std::make_shared<CQtProgramLauncher>()](CMainFrame& frame) {
        const GroupBarWithTree parts = CreateGroupBar(
            frame, frame.Source(), [pFrame = &frame](TreeItemHandle hItem) { pFrame->PostTreeOpen(hItem); });
        // These callbacks hold the frame's address and run long after this hook has returned, so
        // they are valid only while the frame lives.
        parts.pTree->SetDeviceActions(
            DeviceActionHost{&frame.Source(), launcher.get(), &frame.Prompter(),
                             [pFrame = &frame](DeviceKey key) { OpenPortWindow(*pFrame, pFrame->Source(), key); },
                             [pFrame = &frame](const QString& strText) { pFrame->statusBar()->showMessage(strText); }});
        return GroupBarParts{parts.pBar, parts.pTree};
    };
    hooks.openPortWindow = [](CMainFrame& frame, DeviceKey key) { OpenPortWindow(frame, frame.Source(), key); };
    hooks.openCaptureFile = [](CMainFrame& frame) { OpenCaptureFile(frame); };
    // Each settings dialog lives on the stack for one exec call, so every opening starts from a
    // newly built dialog and nothing of it is left afterwards.
    hooks.settingsDialogs[ID_PASSWORD] = [](CMainFrame& frame) {
        CPasswordDlg dialog(frame.Prompter(), &frame);
        dialog.exec();
    };
    hooks.settingsDialogs[ID_PATH_SETTING] = [](CMainFrame& frame) {
        CFilePathDlg dialog(frame.Prompter(), &frame);
        dialog.exec();
    };
    hooks.settingsDialogs[ID_COMMUNICATION] = [](CMainFrame& frame) {
        CCommOptionDlg dialog(frame.Prompter(), frame.Link(), &frame);
        dialog.exec();
    };
    hooks.settingsDialogs[ID_SCREEN] = [](CMainFrame& frame) {
        // The callback lets the dialog refresh the DataScope views that are already open. It may
        // capture the frame by reference because the dialog ends before this hook returns.
        CScreenSetDlg dialog(
            frame.Prompter(), [&frame] { ReloadScopeViews(frame.Templates()); }, &frame);
        dialog.exec();
    };
    return hooks;
}

// The order of the four Add calls is relied on elsewhere: the workspace tells port windows by
// position 1 and the all-devices list by position 3. A template put in between would shift them.
// The factories keep a reference to app, so app must outlive the templates.
void RegisterDocTemplates(CDocTemplateList& templates, CNmsApp& app)
{
    // The main frame, which owns the device source, is made after the templates.
    auto source = [&app]() -> IDeviceSource* { return app.MainFrame() ? &app.MainFrame()->Source() : nullptr; };
    // The host is put together anew at each call, not once at registration, when there is no frame
    // to take the source, tree and prompter from.
    auto overviewHost = [&app, launcher = std::make_shared<CQtProgramLauncher>()]() -> OverviewHost {
        CMainFrame* pFrame = app.MainFrame();
        // Without a frame the factories get an empty host, whose pointers are not set.
        if (!pFrame)
            return {};
        return {&pFrame->Source(),
                pFrame->GroupTree(),
                launcher.get(),
                &pFrame->Prompter(),
                [pFrame](DeviceKey key) { OpenPortWindow(*pFrame, pFrame->Source(), key); },
                false,
                {}};
    };
    templates.Add(std::make_unique<CDocTemplate>(IDR_OVERVIEW, QString::fromUtf8(kOverviewDocString),
                                                 OverviewTemplateFactories(overviewHost)));
    templates.Add(
        std::make_unique<CDocTemplate>(IDR_PORT, QString::fromUtf8(kPortDocString), PortTemplateFactories(source)));
    // The prompter is fetched right here, during registration, so the application must be able to
    // give it before the main frame exists.
    templates.Add(std::make_unique<CDocTemplate>(IDR_DATASCOPE, QString::fromUtf8(kDataScopeDocString),
                                                 DataScopeTemplateFactories(app.Prompter())));
    // The all-devices list: an overview of every group, with the overview's menu.
    auto allDevicesHost = [&app, overviewHost]() -> OverviewHost {
        // Starts from the host of a group overview and changes two fields: the flag for all
        // devices and the lookup of the time a device was lost. Without a frame it stays the empty
        // host.
        OverviewHost host = overviewHost();
        if (CMainFrame* pFrame = app.MainFrame()) {
            host.bAllDevices = true;
            host.lostTime = [pFrame](const QByteArray& mac) { return pFrame->Fleet().History().LostTime(mac); };
        }
        return host;
    };
    // This template has the same resource id as the first one and differs in its document string
    // and factories. The id therefore cannot tell the two lists apart; their position can.
    templates.Add(std::make_unique<CDocTemplate>(IDR_OVERVIEW, QString::fromUtf8(kAllDevicesDocString),
                                                 OverviewTemplateFactories(allDevicesHost)));
}
