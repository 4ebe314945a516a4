// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: start-up in its fixed order (single instance,
// login, network layer, document templates, main frame, no document), the
// About command, and the end of the run.

#include "platform/ui/command_target.h"
#include "platform/ui/doc_template.h"
#include "shell/broker_mode.h"
#include "shell/shell_hooks.h"
#include "shell/single_instance.h"

#include <QObject>
#include <QPointer>
#include <functional>

class CMainFrame;
class CPrompter;

class CNmsApp : public QObject, public CCommandTarget {
    Q_OBJECT
public:
    struct StartHooks {
        std::function<bool(CPrompter&)> passLogin;
        std::function<void(CDocTemplateList&, CNmsApp&)> registerTemplates;
        ShellHooks shellHooks;
        QString strInstanceSocket;
        // Runs once the main window shows: the program offers the recordings
        // an earlier run left unsaved.
        std::function<void(CPrompter&)> offerLeftovers;
    };
    // The program's own start: the real login gate and subsystem windows.
    static StartHooks ProgramHooks();

    CNmsApp(CPrompter& prompter, StartHooks hooks = ProgramHooks());
    ~CNmsApp() override;

    // Attached to a fleet broker from the start (the start options); before InitInstance.
    void SetBrokerStart(BrokerStartOptions options) { m_brokerStart = std::move(options); }
    // False: the program ends at once.
    bool InitInstance();
    void ExitInstance();

    CMainFrame* MainFrame() const;
    CDocTemplateList& Templates() { return m_templates; }
    CPrompter& Prompter() const { return m_prompter; }
    void ShowAbout();

private:
    CPrompter& m_prompter;
    StartHooks m_hooks;
    BrokerStartOptions m_brokerStart;
    CDocTemplateList m_templates;
    CSingleInstance m_singleInstance;
    QPointer<CMainFrame> m_pMainFrame;
};
