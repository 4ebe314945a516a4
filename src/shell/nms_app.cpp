// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/nms_app.h"

#include "platform/core/prompter.h"
#include "platform/core/stop_signals.h"
#include "prefs/login_gate.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "shell/about_dlg.h"
#include "shell/leftover_recordings.h"
#include "shell/main_frame.h"
#include "shell/network_check.h"

#include <QDir>
#include <QTimer>

#include <cstdio>

// Runs the program from start to end around one main frame. InitInstance goes through its checks
// in order and returns false at the first that fails; the frame is made only after all have
// passed. Steps supplied as StartHooks can be left empty and are then skipped. The frame deletes
// itself on close, so it is held in a QPointer that turns null by itself, and the handlers test it
// before use.
CNmsApp::StartHooks CNmsApp::ProgramHooks()
{
    return StartHooks{PassLoginGate, RegisterDocTemplates, DefaultShellHooks(), CSingleInstance::SocketPath(),
                      [](CPrompter& prompter) { OfferLeftoverRecordings(prompter, QDir::tempPath()); }};
}

CNmsApp::CNmsApp(CPrompter& prompter, StartHooks hooks) : m_prompter(prompter), m_hooks(std::move(hooks))
{
    MapCommand(ID_APP_ABOUT, [this] { ShowAbout(); });
    connect(&m_singleInstance, &CSingleInstance::RaiseRequested, this, [this] {
        if (m_pMainFrame)
            m_pMainFrame->RestoreAndRaise();
    });
}

CNmsApp::~CNmsApp()
{
    ExitInstance();
}

bool CNmsApp::InitInstance()
{
    const QString& socketPath = m_hooks.strInstanceSocket;
    // Asked before the login, so a second copy raises the running window without prompting.
    if (CSingleInstance::AskRunningCopyToRaise(socketPath))
        return false;
    if (m_hooks.passLogin && !m_hooks.passLogin(m_prompter))
        return false;
    // A stop asked for during the login ends the start-up.
    if (StopIsRequested())
        return false;
    // The socket stands for the window a second copy looks for; a copy that
    // passed its login in the meantime is the one to raise.
    QString strInTheWay;
    if (!m_singleInstance.Listen(socketPath, &strInTheWay)) {
        // Text here means something blocks the socket and the user must be told; no text means
        // another copy took it first, so that one is raised.
        if (!strInTheWay.isEmpty()) {
            std::fprintf(stderr, "%s\n", strInTheWay.toLocal8Bit().constData());
            m_prompter.MessageBox(strInTheWay, CPrompter::Icon::Error);
        } else {
            CSingleInstance::AskRunningCopyToRaise(socketPath);
        }
        return false;
    }
    if (!NetworkLayerAvailable()) {
        m_prompter.MessageBox(QString::fromUtf8(kSocketsFailedText));
        return false;
    }
    if (m_hooks.registerTemplates)
        m_hooks.registerTemplates(m_templates, *this);

    auto* pFrame = new CMainFrame(m_prompter, m_templates, m_hooks.shellHooks);
    pFrame->setAttribute(Qt::WA_DeleteOnClose);
    pFrame->SetApplicationTarget(this);
    pFrame->SetBrokerStart(m_brokerStart);
    m_pMainFrame = pFrame;
    if (!pFrame->Create()) {
        // Deleting the frame also clears m_pMainFrame, so ExitInstance will not delete it twice.
        delete pFrame;
        return false;
    }
    pFrame->show();
    // In the event loop, with the window there to own the questions.
    if (m_hooks.offerLeftovers)
        QTimer::singleShot(0, this, [this] {
            if (m_pMainFrame && !StopIsRequested())
                m_hooks.offerLeftovers(m_prompter);
        });
    return true;
}

void CNmsApp::ExitInstance()
{
    // Null if the frame has already closed, which makes this harmless and lets the destructor call
    // it again. Deleting the frame here also ends it before m_templates, which it refers to.
    delete m_pMainFrame.data();
}

void CNmsApp::ShowAbout()
{
    CAboutDlg dialog(m_pMainFrame);
    dialog.exec();
}

CMainFrame* CNmsApp::MainFrame() const
{
    return m_pMainFrame;
}
