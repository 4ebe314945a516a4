// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview_fixture.h"

#include "devlink/device_text.h"
#include "overview/group_bar_factory.h"
#include "overview/overview_template.h"
#include "platform/ui/document.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "settings/settings_keys.h"
#include "support/test_peer.h"
#include "support/free_port.h"
#include "support/slot_state_seed.h"

#include <QAction>
#include <QStatusBar>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTreeWidget>

// Prepares a complete main frame for the overview tests and offers helpers that fill slots, read
// the tree and open overview windows. SetUp writes settings, templates and hooks before it creates
// the frame, then makes sure the link is listening; TearDown destroys the frame and then runs the
// pending deletions. A device goes into its slot first and into the tree second, and an overview
// is opened by selecting a group and then giving the frame's command. Port windows are not opened:
// the callbacks note the slot in m_portWindowSlots.
CDeviceSocket& FillSlot(CDeviceLink& link, int nSlot, std::uint8_t macTail, const char* szName, const char* szGroup,
                        int nPorts, bool bConnected)
{
    CDeviceSocket& slot = link.Slot(nSlot);
    // Index and flag mark the slot as taken. The tree handle is not touched here, so a caller that
    // wants a node must still call AddDevice on the tree.
    CSlotStateSeed::SlotIndex(slot) = nSlot;
    CSlotStateSeed::Connected(slot) = bConnected ? 1 : 0;
    CSlotStateSeed::Info(slot) = MakeDeviceInfo(macTail, szName, szGroup, nPorts);
    return slot;
}

QTreeWidgetItem* GroupNode(const CGroupTreeDlg& tree, const QString& group)
{
    QTreeWidgetItem* pRoot = tree.ItemFromHandle(tree.RootItem());
    for (int g = 0; g < pRoot->childCount(); ++g) {
        // Compares the whole text with letter case, so "Line" and "line" are different groups.
        if (pRoot->child(g)->text(0) == group)
            return pRoot->child(g);
    }
    return nullptr;
}

QStringList GroupNames(const CGroupTreeDlg& tree)
{
    QStringList names;
    const QTreeWidgetItem* pRoot = tree.ItemFromHandle(tree.RootItem());
    for (int g = 0; g < pRoot->childCount(); ++g)
        names.append(pRoot->child(g)->text(0));
    return names;
}

QStringList DeviceNames(const CGroupTreeDlg& tree, const QString& group)
{
    QStringList names;
    // A missing group gives an empty list, the same as a group without devices; use GroupNames to
    // tell them apart.
    if (const QTreeWidgetItem* pGroup = GroupNode(tree, group)) {
        for (int d = 0; d < pGroup->childCount(); ++d)
            names.append(pGroup->child(d)->text(0));
    }
    return names;
}

void RunDeferredDeletes()
{
    // A null receiver means all objects. deleteLater normally waits for an event loop, which a
    // test body does not run, so the deletions are delivered here by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

} // namespace

void COverviewFixture::SetUp()
{
    InitResources();
    // The port is set before the frame exists, so the frame finds it when it starts.
    WriteSettingNumber(Setting::ListeningPort, FreeListenPort());
    WriteSettingNumber(Setting::AutoDelete, 0);
    m_templates.Add(std::make_unique<CDocTemplate>(
        IDR_OVERVIEW, QString::fromUtf8(kOverviewDocString), OverviewTemplateFactories([this] {
            // m_pFrame is still null while the template is added. The host is therefore built in a
            // lambda, which reads the frame when it is called.
            return OverviewHost{&m_pFrame->Source(),
                                m_pFrame->GroupTree(),
                                &m_launcher,
                                &m_prompter,
                                [this](DeviceKey key) { m_portWindowSlots.push_back(LocalSlotOf(key, kMaxSlotCount)); },
                                false,
                                {}};
        })));
    m_hooks.createGroupBar = [this](CMainFrame& frame) {
        // Uses the frame passed in and not m_pFrame, which is assigned once the frame's
        // constructor has returned.
        const GroupBarWithTree parts = CreateGroupBar(
            frame, frame.Source(), [pFrame = &frame](TreeItemHandle hItem) { pFrame->PostTreeOpen(hItem); });
        parts.pTree->SetDeviceActions(
            DeviceActionHost{&frame.Source(), &m_launcher, &m_prompter,
                             [this](DeviceKey key) { m_portWindowSlots.push_back(LocalSlotOf(key, kMaxSlotCount)); },
                             [pFrame = &frame](const QString& strText) { pFrame->statusBar()->showMessage(strText); }});
        return GroupBarParts{parts.pBar, parts.pTree};
    };
    m_hooks.openPortWindow = [this](CMainFrame&, DeviceKey key) {
        m_portWindowSlots.push_back(LocalSlotOf(key, kMaxSlotCount));
    };
    // Templates and hooks must be complete by now, as the frame is constructed with them.
    m_pFrame = std::make_unique<CMainFrame>(m_prompter, m_templates, m_hooks);
    ASSERT_TRUE(m_pFrame->Create());
    // The probed port may have been taken by another program meanwhile.
    for (int nTry = 0; nTry < 5 && !Link().GetListenResult().bListening; ++nTry)
        m_pFrame->Listen(FreeListenPort());
    // Up to five more ports have been tried by now. If none could be opened, SetUp stops here.
    ASSERT_TRUE(Link().GetListenResult().bListening);
    m_pFrame->show();
}

void COverviewFixture::TearDown()
{
    // The frame goes first, while the prompter, launcher, templates and hooks it was given still
    // exist; objects it left to deleteLater are then removed before the next test.
    m_pFrame.reset();
    RunDeferredDeletes();
}

CDeviceSocket& COverviewFixture::AddDevice(int nSlot, std::uint8_t macTail, const char* szName, const char* szGroup,
                                           int nPorts, bool bConnected)
{
    CDeviceSocket& slot = FillSlot(Link(), nSlot, macTail, szName, szGroup, nPorts, bConnected);
    Tree().AddDevice(LocalDeviceKey(nSlot));
    return slot;
}

void COverviewFixture::SelectGroup(const QString& group)
{
    QTreeWidgetItem* pGroup = GroupNode(Tree(), group);
    // A failed ASSERT leaves this function but not its caller, so OpenOverview still goes on to
    // the command.
    ASSERT_NE(pGroup, nullptr) << group.toStdString();
    Tree().TreeControl()->setCurrentItem(pGroup);
}

CTavimoorNMSView* COverviewFixture::OverviewOf(const QByteArray& group)
{
    const int nRow = Link().GroupDocs().Find(group);
    if (nRow < 0)
        return nullptr;
    // The result is also null when the row's view is of another class.
    return dynamic_cast<CTavimoorNMSView*>(Link().GroupDocs().Row(nRow).pView);
}

CTavimoorNMSView* COverviewFixture::OpenOverview(const QString& group)
{
    SelectGroup(group);
    // The command takes no group argument, so the selection has to be made first.
    Frame().OpenGroupOverview();
    return OverviewOf(group.toUtf8());
}

QAction* COverviewFixture::MenuAction(int nId)
{
    QAction* pAction = Frame().Actions().Action(nId);
    // Refreshes the states after the lookup and before returning, so the caller can check the
    // action at once.
    Frame().UpdateCommandStates();
    return pAction;
}

OverviewHost COverviewFixture::AllDevicesHost()
{
    OverviewHost host;
    host.pSource = &Link().Source();
    host.pTree = Frame().GroupTree();
    host.pLauncher = &m_launcher;
    host.pPrompter = &m_prompter;
    // Unlike the host in SetUp, this one covers all devices and supplies loss times; its
    // port-window callback keeps its default, so nothing is recorded from it.
    host.bAllDevices = true;
    host.lostTime = [this](const QByteArray& mac) { return Frame().Fleet().History().LostTime(mac); };
    return host;
}
