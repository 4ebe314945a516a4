// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope_window_fixture.h"

#include "datascope/data_scope_doc.h"
#include "datascope/data_scope_frame.h"
#include "datascope/data_scope_open.h"
#include "devlink/device_frames.h"
#include "platform/ui/child_frame.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "support/event_wait.h"

#include <QMdiArea>
#include <QSettings>

// Sets up a real main window, its document templates and a listening device link for each test,
// and takes them down again. Tests reach a view through a port of a connected slot, or as a
// document bound to no port. Peers connect over the link's own socket, so records and commands
// pass through the event loop, and the helpers wait for a visible result before they return. View
// commands are run and queried through the child frame that holds the view.
void CScopeWindowTest::SetUp()
{
    InitResources();
    // Each case starts from its own settings, also when the cases of this
    // program run one after another in one process.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Varnothell"),
              QStringLiteral("TavimoorNMS"))
        .clear();
    ASSERT_TRUE(m_tempFolder.isValid());
    qputenv("TMPDIR", m_tempFolder.path().toLocal8Bit());
    m_templates.Add(
        std::make_unique<CDocTemplate>(IDR_OVERVIEW, QString::fromUtf8(kOverviewDocString), DocTemplateFactories{}));
    m_templates.Add(
        std::make_unique<CDocTemplate>(IDR_PORT, QString::fromUtf8(kPortDocString), DocTemplateFactories{}));
    // Added third, so it stands at position 2; tests that swap its factories with At(2) and the
    // helpers that use kDataScopeTemplatePosition depend on this order.
    m_templates.Add(std::make_unique<CDocTemplate>(IDR_DATASCOPE, QString::fromUtf8(kDataScopeDocString),
                                                   DataScopeTemplateFactories(m_prompter, m_options)));
    m_pFrame = std::make_unique<CMdiFrame>(
        m_prompter, m_templates,
        CMdiFrame::Resources{CommandStrings(), MenuTables(), IDR_MAINFRAME, QString::fromUtf8(kWindowTitle)});
    m_pFrame->resize(1000, 700);
    m_pFrame->show();
    LinkTimings timings;
    timings.nScopeResumePauseMs = 10;
    m_pLink = std::make_unique<CDeviceLink>(m_prompter, m_preferences, timings);
    // Port 0 lets the system pick a free port; ConnectDevice reads the chosen one from the listen
    // result.
    ASSERT_TRUE(m_pLink->Listen(0));
}

void CScopeWindowTest::TearDown()
{
    // Documents close while both window and link still exist. The link goes last because views
    // opened by OpenScope were given its source.
    m_pFrame->CloseAllDocuments();
    DrainEvents();
    m_pFrame.reset();
    m_pLink.reset();
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty()) << "message boxes the test did not look at";
}

// The caller names the slot it expects the link to assign. Failures are recorded without stopping,
// so a peer is returned even then.
std::unique_ptr<CTestPeer> CScopeWindowTest::ConnectDevice(int nExpectedSlot, std::uint8_t macTail)
{
    auto peer = std::make_unique<CTestPeer>();
    EXPECT_TRUE(peer->Connect(m_pLink->GetListenResult().wPort));
    EXPECT_TRUE(peer->WaitForBytes(8)) << "no greeting";
    CDeviceSocket& slot = m_pLink->Slot(nExpectedSlot);
    peer->Send(MakeDeviceInfoFrame(macTail, "Gate", "Lab", 4));
    // The slot counts as ready once its address ends in macTail, so give each device its own
    // value.
    EXPECT_TRUE(WaitUntil([&] { return slot.Info().ip[3] == macTail && slot.IsConnected(); }));
    DrainEvents();
    // Drops the greeting, so that a later TakeCommands starts with an empty buffer.
    peer->TakeReceived();
    m_peerSlots[peer.get()] = nExpectedSlot;
    return peer;
}

CDataScopeView* CScopeWindowTest::OpenScope(int nSlot, int nPort)
{
    return OpenDataScopeForPort(*m_pFrame, m_pLink->Source(), LocalDeviceKey(nSlot), nPort);
}

CDataScopeView* CScopeWindowTest::OpenUnbound()
{
    // A failed open and a document of another type both end as a null cast, hence nullptr.
    CDocument* pDoc = m_templates.At(kDataScopeTemplatePosition)->OpenNewDocument();
    auto* pScopeDoc = dynamic_cast<CDataScopeDoc*>(pDoc);
    return pScopeDoc ? pScopeDoc->ScopeView() : nullptr;
}

// Each record is an 8-byte head followed by its data: 13 bytes add 5 to the expected count.
void CScopeWindowTest::DeliverRecords(CTestPeer& peer, CDataScopeView& view, const std::vector<QByteArray>& records)
{
    std::int64_t nBytes = 0;
    for (const QByteArray& record : records) {
        ScopeRecordHead head;
        ASSERT_TRUE(DecodeScopeHead(reinterpret_cast<const std::uint8_t*>(record.constData()),
                                    std::size_t(record.size()), head));
        peer.Send(BuildScopeDataFrame(head, reinterpret_cast<const std::uint8_t*>(record.constData()) + 8,
                                      int(record.size()) - 8));
        nBytes += record.size() - 8;
    }
    const CTimelineModel& timeline = view.Timeline();
    // Counts bytes, not positions: "AT" sent and "OK" received share positions 0 and 1 but count
    // as 4.
    auto taken = [&] {
        std::int64_t n = 0;
        for (int i = 0; i < timeline.Count(); ++i)
            n += timeline.HasByte(ScopeDirection::Tx, i) + timeline.HasByte(ScopeDirection::Rx, i);
        return n;
    };
    const std::int64_t nBefore = taken();
    ASSERT_TRUE(WaitUntil([&] { return taken() >= nBefore + nBytes; })) << "the view did not take the records";
}

QByteArray CScopeWindowTest::TakeCommands(CTestPeer& peer)
{
    // A poll sent now arrives after every command sent before it: once it is
    // in, nothing sent earlier is still on its way.
    const auto it = m_peerSlots.find(&peer);
    if (it != m_peerSlots.end() && m_pLink->Slot(it->second).IsConnected()) {
        const QByteArray marker = CommandBytes(CMD_POLL, 0);
        m_pLink->SendCommand(CMD_POLL, 0, it->second);
        // The comma drops the result of the wait, which asks for more bytes than will come just to
        // read in what is there; only the marker at the end decides.
        if (WaitUntil([&] { return peer.WaitForBytes(1 << 30, 0), peer.Received().endsWith(marker); })) {
            QByteArray received = peer.TakeReceived();
            received.chop(marker.size());
            return received;
        }
    }
    // Reached with no known or connected slot, or when the marker did not come; this returns
    // whatever has arrived so far.
    DrainEvents();
    peer.WaitForBytes(1 << 30, 0);
    return peer.TakeReceived();
}

CScopeWindowTest::CommandState CScopeWindowTest::StateOf(CDataScopeView& view, int nId)
{
    CMdiChildFrame* pFrame = view.GetParentFrame();
    pFrame->Actions().UpdateAll();
    CCmdUI ui(nId);
    const std::vector<CCommandTarget*> chain = pFrame->CommandChain();
    RouteUpdate(chain, ui);
    // A command whose update sets no check state reads as unchecked.
    return {ui.IsEnabled(), ui.Checked().value_or(false)};
}

bool CScopeWindowTest::Execute(CDataScopeView& view, int nId)
{
    return view.GetParentFrame()->Actions().Execute(nId);
}

QImage CScopeWindowTest::Render(CDataScopeView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&image);
    return image;
}

int CScopeWindowTest::OpenScopeCount() const
{
    return int(m_templates.At(kDataScopeTemplatePosition)->Documents().size());
}

QByteArray CommandBytes(int nCommand, int nArgument)
{
    const CommandFrame frame = BuildCommandFrame(std::uint8_t(nCommand), nArgument);
    // Copies only the used length, and the copy outlives the local frame.
    return QByteArray(reinterpret_cast<const char*>(frame.bytes.data()), frame.length);
}
