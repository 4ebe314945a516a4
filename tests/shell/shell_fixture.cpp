// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell_fixture.h"

#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/free_port.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QTcpServer>

// Sets up a main frame over test documents and views, and tears it down. SetUp registers three
// templates, whose order gives the positions OpenTestDocument takes, and stores a free port, so a
// test can then call MakeFrame and get a frame that is created and shown. A destroyed test view
// counts itself and removes the group row found under its document's title, if there is one.
void CTestView::OnDestroy()
{
    ++*m_pDestroyCount;
    CMainFrame* pFrame = CMainFrame::Of(*this);
    const QByteArray title = GetDocument()->GetTitle().toUtf8();
    const int nRow = pFrame->GroupDocs().Find(title);
    if (nRow >= 0)
        pFrame->GroupDocs().Remove(pFrame->GroupDocs().Row(nRow).pDoc);
}

void RunDeferredDeletes()
{
    // The null receiver means objects of the whole thread; processEvents alone could leave these
    // deletions pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CShellFixture::SetUp()
{
    InitResources();
    const char* docStrings[] = {kOverviewDocString, kPortDocString, kDataScopeDocString};
    const int ids[] = {IDR_OVERVIEW, IDR_PORT, IDR_DATASCOPE};
    for (int i = 0; i < 3; ++i) {
        DocTemplateFactories factories{
            [] { return std::make_unique<CTestDocument>(); },
            [] { return std::make_unique<CMdiChildFrame>(); },
            [this](CDocument&) { return new CTestView(&m_nViewsDestroyed); },
        };
        m_templates.Add(std::make_unique<CDocTemplate>(ids[i], QString::fromUtf8(docStrings[i]), factories));
    }
    m_hooks.openPortWindow = [this](CMainFrame&, DeviceKey key) {
        m_portWindowSlots.push_back(LocalSlotOf(key, kMaxSlotCount));
    };
    WriteSettingNumber(Setting::ListeningPort, FreeListenPort());
}

void CShellFixture::TearDown()
{
    m_pFrame.reset();
    // Views hold a pointer to m_nViewsDestroyed, so deletions still pending must run while the
    // fixture exists.
    RunDeferredDeletes();
}

void CShellFixture::UseFakeGroupBar()
{
    m_hooks.createGroupBar = [this](CMainFrame& frame) {
        auto* pBar = new QDockWidget(QStringLiteral("GroupBar"), &frame);
        pBar->setObjectName(QStringLiteral("groupBar"));
        return GroupBarParts{pBar, &m_tree};
    };
}

CMainFrame& CShellFixture::MakeFrame(bool bWithGroupBar)
{
    if (bWithGroupBar)
        UseFakeGroupBar();
    // The hooks go in through the constructor, so the group bar hook has to be set before this
    // line.
    m_pFrame = std::make_unique<CMainFrame>(m_prompter, m_templates, m_hooks);
    EXPECT_TRUE(m_pFrame->Create());
    m_pFrame->show();
    return *m_pFrame;
}

CDocument* CShellFixture::OpenTestDocument(int nPosition)
{
    return m_templates.At(nPosition)->OpenNewDocument();
}

QAction* CShellFixture::FrameAction(int nId)
{
    QAction* pAction = m_pFrame->Actions().Action(nId);
    m_pFrame->UpdateCommandStates();
    return pAction;
}
