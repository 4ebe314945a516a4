// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_fixture.h"

#include "datascope/data_scope_open.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/document.h"
#include "platform/ui/list_control.h"
#include "port/port_window.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "support/event_wait.h"

#include <QAction>
#include <QCoreApplication>
#include <cstring>

// Builds the records and frames the tests send, and raises a listening link, an MDI frame and its
// templates around each test. The helpers form a chain: ConnectDevice yields a slot index,
// OpenPortWindowFor opens a window for that slot, and SendStatus sends from the peer and watches
// that window's list. SetUp has to run first, because connecting needs the port number the link
// was given. A wait that fails shows up as -1, false or a failed expectation, depending on the
// helper.
PortConfig MakePortConfig(const char* name, std::uint8_t interfaceType, std::uint8_t protocol,
                          std::array<std::uint8_t, 4> remoteIp, std::uint16_t remotePort, std::uint32_t speed,
                          std::uint8_t lineFormat)
{
    PortConfig config;
    // Zeroes the fields not set here and also terminates the name: strncpy copies at most sizeof
    // config.name - 1 bytes and adds no terminator when the name fills them.
    std::memset(&config, 0, sizeof config);
    std::strncpy(config.name, name, sizeof config.name - 1);
    config.interfaceType = interfaceType;
    config.protocol = protocol;
    std::memcpy(config.remoteIp, remoteIp.data(), 4);
    config.remotePort = remotePort;
    config.speed = speed;
    config.lineFormat = lineFormat;
    return config;
}

PortStatus MakePortStatus(int nPort, std::uint8_t status, std::uint32_t tx, std::uint32_t rx, std::uint16_t parity,
                          std::uint16_t framing, std::uint16_t overrun)
{
    return PortStatus{static_cast<std::int8_t>(nPort), status, tx, rx, parity, framing, overrun};
}

QByteArray CommandBytes(int command, int argument)
{
    const CommandFrame frame = BuildCommandFrame(std::uint8_t(command), argument);
    // The explicit length keeps zero bytes in the result. Port 3 with CMD_RESET_COUNT gives 53 06
    // 03 45.
    return QByteArray(reinterpret_cast<const char*>(frame.bytes.data()), 4);
}

void RunDeferredDeletes()
{
    // Objects passed to deleteLater are not freed by merely processing events at the same loop
    // level, so their deletion events are delivered explicitly; the null receiver means all
    // objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CPortFixture::SetUp()
{
    InitResources();
    ASSERT_TRUE(m_tempFolder.isValid());
    qputenv("TMPDIR", m_tempFolder.path().toLocal8Bit());

    LinkTimings timings;
    timings.nScopeResumePauseMs = 0;
    m_pLink = std::make_unique<CDeviceLink>(m_prompter, m_preferences, timings);
    // The lambda reads m_now at each call, so a test can move the time after SetUp.
    m_pLink->SetClock([this] { return m_now; });
    // Port 0 lets the system pick a free port, so test runs side by side do not collide; the real
    // number is read back for the peers.
    ASSERT_TRUE(m_pLink->Listen(0));
    m_wPort = m_pLink->GetListenResult().wPort;

    PortOptions options;
    options.nLogNoticeMs = m_nLogNoticeMs;
    options.now = [this] { return m_now; };
    ScopeOptions scopeOptions;
    scopeOptions.nLiveCapacity = 4096;
    scopeOptions.nCaptureNoticeMs = 1;
    scopeOptions.nMonitorResumePauseMs = 0;
    // The order of the Add calls fixes the positions tests use: 0 is the overview, 1 the port
    // window, 2 the DataScope. The overview starts with empty factories.
    m_templates.Add(
        std::make_unique<CDocTemplate>(IDR_OVERVIEW, QString::fromUtf8(kOverviewDocString), DocTemplateFactories{}));
    m_templates.Add(
        std::make_unique<CDocTemplate>(IDR_PORT, QString::fromUtf8(kPortDocString),
                                       PortTemplateFactories([this] { return &m_pLink->Source(); }, options)));
    m_templates.Add(std::make_unique<CDocTemplate>(IDR_DATASCOPE, QString::fromUtf8(kDataScopeDocString),
                                                   DataScopeTemplateFactories(m_prompter, scopeOptions)));
    m_pFrame = std::make_unique<CMdiFrame>(
        m_prompter, m_templates,
        CMdiFrame::Resources{CommandStrings(), MenuTables(), IDR_MAINFRAME, QString::fromUtf8(kWindowTitle)});
    // The frame is built from the template list, so the list can be given its frame only
    // afterwards.
    m_templates.SetMainFrame(m_pFrame.get());
    m_pFrame->resize(900, 600);
    m_pFrame->show();
}

void CPortFixture::TearDown()
{
    // Windows go first, while the link and frame they use still exist; the deletions must have run
    // before either is reset.
    m_templates.CloseAllDocuments();
    RunDeferredDeletes();
    m_pFrame.reset();
    m_pLink.reset();
    RunDeferredDeletes();
    // A message the test did not take itself fails it here.
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
}

int CPortFixture::ConnectDevice(CTestPeer& peer, const DeviceInfo& info, const std::vector<PortConfig>& ports)
{
    if (!peer.Connect(m_wPort))
        return -1;
    peer.Send(BuildDeviceInfoFrame(info, ports.data(), int(ports.size())));
    int nSlot = -1;
    const bool bTaken = WaitUntil([&] {
        for (int i = 0; i < m_pLink->SlotCount(); ++i) {
            const CDeviceSocket& slot = m_pLink->Slot(i);
            // The link chooses the slot, so the device is found by its MAC. IsConnected rules out
            // an older slot that still holds the same MAC after a loss.
            if (slot.IsInUse() && slot.IsConnected() && slot.IsIdentified()
                && std::memcmp(slot.Info().mac, info.mac, 6) == 0) {
                nSlot = i;
                return true;
            }
        }
        return false;
    });
    // Let the posted identity handling (reconnection matching) run too.
    DrainEvents();
    return bTaken ? nSlot : -1;
}

int CPortFixture::ConnectDevice(CTestPeer& peer, std::uint8_t macTail, const char* name, int nPorts)
{
    std::vector<PortConfig> ports;
    for (int k = 0; k < nPorts; ++k)
        ports.push_back(MakePortConfig("line", 0x00, 0, {0, 0, 0, 0}, 0, 9600, 0x03));
    return ConnectDevice(peer, MakeDeviceInfo(macTail, name, "GroupA", nPorts), ports);
}

void CPortFixture::SendStatus(CTestPeer& peer, int nSlot, const PortStatus& status)
{
    peer.Send(BuildPortStatusFrame(status));
    CSendaric* pView = PortView(nSlot);
    // Ports count from 1 and rows from 0. Port 9 of a four-port device maps to row 8, which does
    // not exist, so there is no text to wait for.
    const int nRow = status.port - 1;
    if (pView && nRow >= 0 && nRow < pView->StatisticsList().GetItemCount()) {
        // Each report of a test carries a Tx count of its own.
        const QString tx = QString::number(status.txBytes);
        EXPECT_TRUE(WaitUntil([&] { return pView->StatisticsList().GetItemText(nRow, 1) == tx; }));
    } else {
        DrainEvents();
    }
}

bool CPortFixture::WaitForCommand(CTestPeer& peer, int command, int argument)
{
    // Matches anything received since the last take, so an identical earlier command would satisfy
    // the wait unless it was taken first.
    const QByteArray wanted = CommandBytes(command, argument);
    return WaitUntil([&] {
        peer.WaitForBytes(0, 0);
        return peer.Received().contains(wanted);
    });
}

CSendaric* CPortFixture::OpenPortWindowFor(int nSlot)
{
    OpenPortWindow(*m_pFrame, m_pLink->Source(), LocalDeviceKey(nSlot));
    return PortView(nSlot);
}

CSendaric* CPortFixture::PortView(int nSlot)
{
    // Null both when the slot has no window and when its view is of another type.
    return dynamic_cast<CSendaric*>(m_pLink->Slot(nSlot).PortFormView());
}

bool CPortFixture::RunCommand(CSendaric& view, int nId)
{
    return view.GetParentFrame()->Actions().Execute(nId);
}

bool CPortFixture::IsEnabled(CSendaric& view, int nId)
{
    CCommandActions& actions = view.GetParentFrame()->Actions();
    QAction* pAction = actions.Action(nId);
    // Refreshes the action first; its enabled state could otherwise date from an earlier
    // selection.
    actions.Update(nId);
    return pAction->isEnabled();
}

bool CPortFixture::IsChecked(CSendaric& view, int nId)
{
    CCommandActions& actions = view.GetParentFrame()->Actions();
    QAction* pAction = actions.Action(nId);
    actions.Update(nId);
    return pAction->isCheckable() && pAction->isChecked();
}

int CPortFixture::OpenDocumentCount(int nTemplatePosition) const
{
    return int(m_templates.At(nTemplatePosition)->Documents().size());
}

void CPortFixture::CloseWindow(CSendaric& view)
{
    view.GetParentFrame()->close();
    // Finishes the deletion before returning, so the caller must not use view afterwards.
    RunDeferredDeletes();
}
