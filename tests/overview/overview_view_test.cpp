// SPDX-License-Identifier: GPL-3.0-or-later
// The group overview list: filling, replacing items, the active ports,
// selection and double click, lost devices, closing and the view modes.

#include "overview_fixture.h"

#include "devlink/device_frames.h"
#include "devlink/device_text.h"
#include "mouse_input.h"
#include "overview/overview_doc.h"
#include "overview/overview_texts.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/document.h"
#include "res/command_ids.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/test_peer.h"
#include "support/slot_state_seed.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <cstring>

namespace {

// Drives the overview list through the main frame while the link's slots are filled in one of two
// ways. Where the slot number matters, AddDevice or FillSlot seeds a slot directly; where arriving
// frames matter, a CTestPeer connects over loopback and sends them. Peer traffic is handled by the
// event loop, so those tests wait for a visible effect before they read the list. Slots, group
// table, tree and list are checked against one another, because opening, replacing and closing
// must keep them in step.
class COverviewViewTest : public COverviewFixture {
protected:
    // Reads one column from top to bottom, so that a single comparison covers the texts, their
    // order and the number of items.
    static QStringList Column(const CTavimoorNMSView& view, int nColumn)
    {
        QStringList texts;
        for (int i = 0; i < view.GetItemCount(); ++i)
            texts.append(view.GetItemText(i, nColumn));
        return texts;
    }
    // In these tests image 0 stands for a device that is connected and image 1 for one whose
    // connection is down.
    static std::vector<int> Images(const CTavimoorNMSView& view)
    {
        std::vector<int> images;
        for (int i = 0; i < view.GetItemCount(); ++i)
            images.push_back(view.GetItemImage(i));
        return images;
    }
    // A scroll area receives its mouse events on the viewport, so clicks sent to the view itself
    // would miss the items. The cast is unchecked and relies on ItemView() being a scroll area.
    static QWidget* Viewport(const CTavimoorNMSView& view)
    {
        return static_cast<QAbstractScrollArea*>(view.ItemView())->viewport();
    }
    static void ClickItem(const CTavimoorNMSView& view, int nItem)
    {
        QTest::mouseClick(Viewport(view), Qt::LeftButton, {}, view.ItemRect(nItem).center());
    }
    // Five pixels in from the lower left corner. This is empty only while the rows end above it,
    // so a test that uses it must first make the window tall enough.
    static QPoint EmptySpace(const CTavimoorNMSView& view) { return {5, Viewport(view)->height() - 5}; }
    // A device played over loopback; true once the tree shows it.
    bool Connect(CTestPeer& peer, std::uint8_t macTail, const char* szName, const char* szGroup, int nPorts = 4)
    {
        if (!peer.Connect(Link().GetListenResult().wPort))
            return false;
        peer.Send(MakeDeviceInfoFrame(macTail, szName, szGroup, nPorts));
        // The wait goes by name within the group. If a node of that name is already there, it
        // returns at once, before the new frame has been handled, so names must be fresh.
        return WaitUntil(
            [&] { return DeviceNames(Tree(), QString::fromLatin1(szGroup)).contains(QString::fromLatin1(szName)); });
    }
    // Compares only the last MAC byte, so the tests give their devices different tails. Free slots
    // are skipped because they keep their old DeviceInfo. With two matches the lower slot wins;
    // with none the result is -1.
    int SlotOfMac(std::uint8_t macTail)
    {
        for (int i = 0; i < Link().SlotCount(); ++i) {
            const CDeviceSocket& slot = Link().Slot(i);
            if (slot.IsInUse() && slot.Info().mac[5] == macTail)
                return i;
        }
        return -1;
    }
};

TEST_F(COverviewViewTest, OpeningListsTheGroupInSlotOrder)
{
    // Slot 5 is filled before slot 2, so the expected order Drill, Press can come from the slot
    // numbers but not from the order of arrival.
    AddDevice(5, 5, "Press", "Line", 16);
    AddDevice(2, 2, "Drill", "Line", 1, false); // connection down, slot still in use
    AddDevice(7, 7, "Crane", "Yard");
    CSlotStateSeed::SlotIndex(FillSlot(Link(), 9, 9, "Gone", "Line", 4)) = -1; // a free slot keeps its old DeviceInfo
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);

    EXPECT_EQ(Column(*pView, 0), (QStringList{"Drill", "Press"}));
    EXPECT_EQ(Images(*pView), (std::vector<int>{1, 0}));
    EXPECT_EQ(Column(*pView, 1), (QStringList{"Lab", "Lab"}));
    EXPECT_EQ(Column(*pView, 2), (QStringList{"10.0.0.2", "10.0.0.5"}));
    EXPECT_EQ(Column(*pView, 3), (QStringList{QString::fromLatin1(MacText(Link().Slot(2).Info())),
                                              QString::fromLatin1(MacText(Link().Slot(5).Info()))}));
    EXPECT_EQ(Column(*pView, 4)[0], QString::fromLatin1(StartingTimeText(Link().Slot(2).Info().startingTime)));
    EXPECT_EQ(Column(*pView, 5), (QStringList{"NX-A", "NX-C"}));
    EXPECT_EQ(Column(*pView, 6), (QStringList{"0", "0"}));
    // A default DeviceKey means that nothing is selected.
    EXPECT_EQ(pView->SelKey(), DeviceKey{});
    EXPECT_EQ(pView->GetViewMode(), CListControl::ViewMode::Report);
    ASSERT_EQ(pView->ColumnCount(), kOverviewColumnCount);
    for (int c = 0; c < kOverviewColumnCount; ++c) {
        EXPECT_EQ(pView->ColumnHeading(c), QString::fromLatin1(kOverviewColumns[c].szHeading));
        // The base width, widened until the heading and every value fit.
        EXPECT_GE(pView->ColumnWidth(c), kOverviewColumns[c].nWidth);
        const QFontMetrics metrics = pView->ItemView()->fontMetrics();
        EXPECT_GT(pView->ColumnWidth(c), metrics.horizontalAdvance(pView->ColumnHeading(c)) + 16) << c;
        for (const QString& text : Column(*pView, c))
            EXPECT_GT(pView->ColumnWidth(c), metrics.horizontalAdvance(text)) << c;
    }
    for (int nSlot : {2, 5}) {
        EXPECT_EQ(Link().Slot(nSlot).OverviewView(), pView);
        EXPECT_NE(Link().Slot(nSlot).OverviewDoc(), nullptr);
    }
    // Slot 7 belongs to another group and slot 9 is free, so opening the window must not link
    // either of them, even though slot 9 still says "Line".
    EXPECT_EQ(Link().Slot(7).OverviewView(), nullptr);
    EXPECT_EQ(Link().Slot(9).OverviewView(), nullptr);
    EXPECT_EQ(pView->GetDocument()->GetTitle(), QStringLiteral("Line"));
}

TEST_F(COverviewViewTest, PortCountEightShowsUnknownModel)
{
    AddDevice(0, 1, "Odd", "Line", 8);
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(Column(*pView, 5), QStringList{"unknown"});
}

TEST_F(COverviewViewTest, SecondDeviceInfoKeepsThePlaceWithFreshTexts)
{
    CTestPeer a, b, c;
    ASSERT_TRUE(Connect(a, 1, "Press", "Line"));
    ASSERT_TRUE(Connect(b, 2, "Drill", "Line"));
    ASSERT_TRUE(Connect(c, 3, "Lathe", "Line"));
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    ASSERT_EQ(Column(*pView, 0), (QStringList{"Press", "Drill", "Lathe"}));

    // The middle device is the one that changes: an item that was removed and appended again would
    // turn up last and fail the comparison.
    b.Send(MakeDeviceInfoFrame(2, "Drill 2", "Line", 16));
    ASSERT_TRUE(WaitUntil([&] { return Column(*pView, 0).contains(QStringLiteral("Drill 2")); }));
    // Lets events that are still queued run, so that a second item added after the first match
    // would be seen.
    DrainEvents();
    EXPECT_EQ(Column(*pView, 0), (QStringList{"Press", "Drill 2", "Lathe"}));
    EXPECT_EQ(Column(*pView, 5)[1], QStringLiteral("NX-C"));
    // The tree keeps one node for the device, renamed.
    EXPECT_EQ(DeviceNames(Tree(), "Line"), (QStringList{"Press", "Drill 2", "Lathe"}));

    // A device that joins while the window is open comes last.
    CTestPeer d;
    ASSERT_TRUE(Connect(d, 4, "Mixer", "Line"));
    EXPECT_EQ(Column(*pView, 0), (QStringList{"Press", "Drill 2", "Lathe", "Mixer"}));
}

TEST_F(COverviewViewTest, ActivePortsColumnFollowsTheDevice)
{
    CTestPeer peer;
    ASSERT_TRUE(Connect(peer, 1, "Press", "Line"));
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    // Two values in turn show that the cell is updated again and not just filled once.
    for (int nActive : {3, 5}) {
        peer.Send(BuildActivePortsFrame(std::int8_t(nActive)));
        EXPECT_TRUE(WaitUntil([&] { return Column(*pView, 6) == QStringList{QString::number(nActive)}; })) << nActive;
    }
    // A device this list does not show changes nothing.
    CSlotStateSeed::ActivePorts(AddDevice(9, 9, "Crane", "Yard")) = 7;
    // Calls the handler directly with the key of a "Yard" device. No row matches it, so the one
    // row must keep the 5 from the last frame.
    pView->OnActivePortsChanged(6, LocalDeviceKey(9));
    EXPECT_EQ(Column(*pView, 6), QStringList{"5"});
}

TEST_F(COverviewViewTest, SelectionTracksTheSlotAndDoubleClickOpensThePortWindow)
{
    AddDevice(3, 1, "Press", "Line");
    AddDevice(8, 2, "Drill", "Line");
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    Frame().resize(900, 700);
    pView->GetParentFrame()->resize(700, 400);
    // The new sizes have to be laid out before ItemRect and the viewport height are read, or the
    // clicks would land at outdated positions.
    DrainEvents();

    ClickItem(*pView, 1);
    EXPECT_EQ(pView->SelKey(), LocalDeviceKey(8));
    DoubleClickAt(Viewport(*pView), pView->ItemRect(1).center());
    // Item 1 is the device in slot 8, so the recorded 8 shows that the slot number is passed on
    // and not the item index.
    EXPECT_EQ(m_portWindowSlots, std::vector<int>{8});

    // A click on empty space deselects; a double click there does nothing.
    QTest::mouseClick(Viewport(*pView), Qt::LeftButton, {}, EmptySpace(*pView));
    EXPECT_EQ(pView->SelKey(), DeviceKey{});
    DoubleClickAt(Viewport(*pView), EmptySpace(*pView));
    // Still the single entry from the first double click.
    EXPECT_EQ(m_portWindowSlots, std::vector<int>{8});
}

TEST_F(COverviewViewTest, SelectionLooksOnlyAtSlotsInUse)
{
    // Slot 0 comes before slot 6, so a search by MAC that ignored the free state would stop at the
    // wrong slot.
    CSlotStateSeed::SlotIndex(FillSlot(Link(), 0, 4, "Old", "Line", 4)) = -1; // same MAC, left in a free slot
    AddDevice(6, 4, "Press", "Line");
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    pView->SetItemSelected(0, true);
    EXPECT_EQ(pView->SelKey(), LocalDeviceKey(6));
}

TEST_F(COverviewViewTest, LostConnectionMarksOrDeletesTheItem)
{
    // The round with the setting off runs first. Both rounds use the same MACs and names, so each
    // has to end with its window closed.
    for (bool bAutoDelete : {false, true}) {
        WriteSettingNumber(Setting::AutoDelete, bAutoDelete ? 1 : 0);
        CTestPeer a, b;
        ASSERT_TRUE(Connect(a, 1, "Press", "Line"));
        ASSERT_TRUE(Connect(b, 2, "Drill", "Line"));
        CTavimoorNMSView* pView = OpenOverview("Line");
        ASSERT_NE(pView, nullptr);

        a.Close();
        // Without Auto Delete the item stays and changes its image to 1; with it the item goes and
        // the count drops from 2 to 1.
        ASSERT_TRUE(WaitUntil([&] { return bAutoDelete ? pView->GetItemCount() == 1 : pView->GetItemImage(0) == 1; }));
        EXPECT_EQ(Column(*pView, 0), bAutoDelete ? QStringList{"Drill"} : (QStringList{"Press", "Drill"}));
        // The surviving Drill is item 0 once Press has been deleted, otherwise still item 1. Its
        // image must not change when the other device is lost.
        EXPECT_EQ(pView->GetItemImage(bAutoDelete ? 0 : 1), 0);

        // Losing the last device closes the window only with Auto Delete on.
        b.Close();
        if (bAutoDelete) {
            // From here on pView must not be used in this round, because its window closes with
            // the last device. The checks go to the group table and the slots instead.
            ASSERT_TRUE(WaitUntil([&] { return Link().GroupDocs().Count() == 0; }));
            for (int i = 0; i < Link().SlotCount(); ++i)
                EXPECT_EQ(Link().Slot(i).OverviewView(), nullptr) << i;
        } else {
            ASSERT_TRUE(WaitUntil([&] { return pView->GetItemImage(1) == 1; }));
            EXPECT_EQ(Link().GroupDocs().Count(), 1);
            // The window is still open with two lost devices in it. It is closed and the tree
            // refreshed before the next round, whose Connect calls wait for the same two names in
            // the tree.
            OverviewOf("Line")->GetDocument()->CloseDocument();
            Tree().RefreshTree();
        }
        RunDeferredDeletes();
    }
}

TEST_F(COverviewViewTest, ReturningDeviceTakesItsItemBack)
{
    CTestPeer first, second;
    ASSERT_TRUE(Connect(first, 1, "Press", "Line"));
    ASSERT_TRUE(Connect(second, 2, "Drill", "Line"));
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    // Remembered while the device is still connected, because SlotOfMac finds the new slot after
    // the return.
    const int nOldSlot = SlotOfMac(1);
    first.Close();
    ASSERT_TRUE(WaitUntil([&] { return pView->GetItemImage(0) == 1; }));
    EXPECT_EQ(Tree().ItemImage(Link().Slot(nOldSlot).TreeItem()), kTreeImageDeviceLost);

    // The same device connects again: one item in its place, one node, both up.
    CTestPeer again;
    // The Connect helper would not do here: the lost node is still in the tree under the name
    // Press, so its wait would end before the device is back.
    ASSERT_TRUE(again.Connect(Link().GetListenResult().wPort));
    again.Send(MakeDeviceInfoFrame(1, "Press", "Line", 4));
    // Both conditions are needed. Until the old slot is free, two slots can carry the same MAC and
    // SlotOfMac(1) might return the old one.
    ASSERT_TRUE(WaitUntil([&] { return pView->GetItemImage(0) == 0 && !Link().Slot(nOldSlot).IsInUse(); }));
    DrainEvents();
    const int nNewSlot = SlotOfMac(1);
    ASSERT_GE(nNewSlot, 0);
    EXPECT_EQ(Column(*pView, 0)[0], QStringLiteral("Press"));
    // The link to the view has moved: the new slot holds it and the old one has let go, so closing
    // or updating goes through one slot.
    EXPECT_EQ(Link().Slot(nNewSlot).OverviewView(), pView);
    EXPECT_EQ(Link().Slot(nOldSlot).OverviewView(), nullptr);
    ASSERT_EQ(DeviceNames(Tree(), "Line").count(QStringLiteral("Press")), 1);
    EXPECT_EQ(Tree().ItemImage(Link().Slot(nNewSlot).TreeItem()), kTreeImageDevice);
}

TEST_F(COverviewViewTest, ClosingAWindowFreesItsRowAndLaterRowsMoveUp)
{
    AddDevice(0, 1, "Press", "Line");
    AddDevice(1, 2, "Crane", "Yard");
    AddDevice(2, 3, "Hoist", "Dock");
    AddDevice(3, 4, "Mixer", "Plant");
    for (const char* szGroup : {"Line", "Yard", "Dock"})
        ASSERT_NE(OpenOverview(QString::fromLatin1(szGroup)), nullptr) << szGroup;

    // The user closes the middle window.
    OverviewOf("Yard")->GetParentFrame()->close();
    RunDeferredDeletes();
    // The table stays without gaps: Dock moves from row 2 to row 1. A row number is therefore no
    // lasting handle for a group once a window closes.
    ASSERT_EQ(Link().GroupDocs().Count(), 2);
    EXPECT_STREQ(Link().GroupDocs().Row(0).szName, "Line");
    EXPECT_STREQ(Link().GroupDocs().Row(1).szName, "Dock");
    EXPECT_EQ(Link().Slot(1).OverviewDoc(), nullptr);
    EXPECT_EQ(Link().Slot(1).OverviewView(), nullptr);

    ASSERT_NE(OpenOverview("Plant"), nullptr);
    // Two rows were left, so the new group gets row 2, the first one after them.
    EXPECT_STREQ(Link().GroupDocs().Row(2).szName, "Plant");
    // "Group Overview" for an open group closes it.
    SelectGroup("Line");
    Frame().OpenGroupOverview();
    RunDeferredDeletes();
    // Line held row 0, so its removal moves Dock up from row 1.
    EXPECT_STREQ(Link().GroupDocs().Row(0).szName, "Dock");
    EXPECT_EQ(Link().Slot(0).OverviewView(), nullptr);
}

TEST_F(COverviewViewTest, FullGroupTableOpensNothingAndSaysSo)
{
    AddDevice(0, 1, "Press", "Line");
    std::vector<std::unique_ptr<CTavimoorNMSDoc>> others;
    // Fills every row with a document that has no view. Add returns the row it used, which must be
    // i as long as the table fills without gaps.
    for (int i = 0; i < kGroupDocRows; ++i) {
        others.push_back(std::make_unique<CTavimoorNMSDoc>());
        ASSERT_EQ(Link().GroupDocs().Add("G" + QByteArray::number(i), others.back().get(), nullptr), i);
    }
    SelectGroup("Line");
    Frame().OpenGroupOverview();
    // The refusal must leave nothing half open: no child window, no row and no link in the slot.
    EXPECT_EQ(Frame().ActiveChildFrame(), nullptr);
    EXPECT_EQ(Link().GroupDocs().Find("Line"), -1);
    EXPECT_EQ(Link().Slot(0).OverviewView(), nullptr);
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("No more group overviews can be opened."));
    // Takes the documents out of the table while they are still alive; the vector destroys them at
    // the end of the test.
    for (const auto& pDoc : others)
        Link().GroupDocs().Remove(pDoc.get());
}

TEST_F(COverviewViewTest, GroupNameOfThirtyTwoBytesFitsItsRow)
{
    CDeviceSocket& slot = FillSlot(Link(), 0, 1, "Press", "", 4);
    // The group field is filled to its last byte, without a NUL. The tree is told about the device
    // only afterwards, so that it sees the full name.
    std::memset(CSlotStateSeed::Info(slot).group, 'G', kNameWidth);
    Tree().AddDevice(LocalDeviceKey(0));
    CTavimoorNMSView* pView = OpenOverview(QString(kNameWidth, QLatin1Char('G')));
    ASSERT_NE(pView, nullptr);
    // The row keeps room for the closing NUL: of the 32 characters it stores 31.
    EXPECT_EQ(QByteArray(Link().GroupDocs().Row(0).szName), QByteArray(kNameWidth - 1, 'G'));
    EXPECT_EQ(pView->GetItemCount(), 1);
    pView->GetDocument()->CloseDocument();
    EXPECT_EQ(Link().GroupDocs().Count(), 0);
    // The slot's group has 32 characters and the row's name 31, so clearing the link must not
    // depend on the two being equal.
    EXPECT_EQ(slot.OverviewView(), nullptr);
}

TEST_F(COverviewViewTest, DeviceThatChangedItsGroupLosesItsLinkWithTheWindow)
{
    CTestPeer peer;
    ASSERT_TRUE(Connect(peer, 1, "Press", "Line"));
    ASSERT_NE(OpenOverview("Line"), nullptr);
    // The same MAC on the same connection, now with another group: the device moves in the tree
    // while the "Line" window is open.
    peer.Send(MakeDeviceInfoFrame(1, "Press", "Yard", 4));
    ASSERT_TRUE(WaitUntil([&] { return DeviceNames(Tree(), "Yard") == QStringList{"Press"}; }));
    const int nSlot = SlotOfMac(1);
    ASSERT_GE(nSlot, 0);
    ASSERT_NE(Link().Slot(nSlot).OverviewView(), nullptr); // still names the "Line" window

    OverviewOf("Line")->GetDocument()->CloseDocument();
    // The slot's group is "Yard" by now, so a cleanup that looked for slots of the group "Line"
    // would leave pointers to the closed window behind.
    EXPECT_EQ(Link().Slot(nSlot).OverviewView(), nullptr);
    EXPECT_EQ(Link().Slot(nSlot).OverviewDoc(), nullptr);
    RunDeferredDeletes();
    // Traffic for the device after its old window went.
    peer.Send(BuildActivePortsFrame(2));
    // The slot must take the new count without a view to pass it to. A link left over from the
    // closed window would be followed here.
    ASSERT_TRUE(WaitUntil([&] { return Link().Slot(nSlot).ActivePorts() == 2; }));
    DrainEvents();
}

TEST_F(COverviewViewTest, IconAndDetailAreCheckedByMode)
{
    AddDevice(0, 1, "Press", "Line");
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(Frame().CurrentMenuId(), IDR_OVERVIEW);
    EXPECT_TRUE(MenuAction(ID_VIEW_DETAIL)->isChecked());
    EXPECT_FALSE(MenuAction(ID_VIEW_ICON)->isChecked());

    MenuAction(ID_VIEW_ICON)->trigger();
    EXPECT_EQ(pView->GetViewMode(), CListControl::ViewMode::Icon);
    EXPECT_TRUE(MenuAction(ID_VIEW_ICON)->isChecked());
    EXPECT_FALSE(MenuAction(ID_VIEW_DETAIL)->isChecked());
    // The checked entry stays enabled; the check mark alone shows the current mode.
    EXPECT_TRUE(MenuAction(ID_VIEW_ICON)->isEnabled());

    MenuAction(ID_VIEW_DETAIL)->trigger();
    EXPECT_EQ(pView->GetViewMode(), CListControl::ViewMode::Report);
    EXPECT_TRUE(MenuAction(ID_VIEW_DETAIL)->isChecked());
}

TEST_F(COverviewViewTest, ShortcutsRunForTheSelectedDevice)
{
    AddDevice(4, 5, "Press", "Line");
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    // Without a selection there is no address to use, so both commands are disabled.
    for (int nId : {ID_WEB_CONFIGURATOR, ID_TELNET})
        EXPECT_FALSE(MenuAction(nId)->isEnabled()) << nId;

    pView->SetItemSelected(0, true);
    MenuAction(ID_WEB_CONFIGURATOR)->trigger();
    MenuAction(ID_TELNET)->trigger();
    // A disabled QAction ignores trigger(), so these calls also prove that the selection enabled
    // both commands. The address ends in 5 like the device's MAC tail and not in 4, its slot
    // number.
    EXPECT_EQ(m_launcher.m_calls, (QStringList{"url http://10.0.0.5/", "run x-terminal-emulator -e telnet 10.0.0.5"}));

    pView->SetItemSelected(0, false);
    for (int nId : {ID_WEB_CONFIGURATOR, ID_TELNET})
        EXPECT_FALSE(MenuAction(nId)->isEnabled()) << nId;
}

TEST_F(COverviewViewTest, BrowserOrTerminalThatCannotStartIsReported)
{
    AddDevice(4, 5, "Press", "Line");
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    pView->SetItemSelected(0, true);
    m_launcher.m_results = {{false, 2}};
    MenuAction(ID_WEB_CONFIGURATOR)->trigger();
    // TakeMessages also empties the list, which is why the telnet part below can again expect
    // exactly one message.
    const QStringList web = m_prompter.TakeMessages();
    ASSERT_EQ(web.size(), 1);
    // Only the beginning is compared; the reason that follows the line break is left open.
    EXPECT_TRUE(web[0].startsWith("No web browser could be started for http://10.0.0.5/:\n")) << web[0].toStdString();

    // Two failures are queued because telnet tries two terminals, yet they end in one message.
    m_launcher.m_results = {{false, 2}, {false, 2}};
    MenuAction(ID_TELNET)->trigger();
    const QStringList telnet = m_prompter.TakeMessages();
    ASSERT_EQ(telnet.size(), 1);
    EXPECT_TRUE(telnet[0].startsWith("No terminal could be started to run telnet 10.0.0.5:\n"))
        << telnet[0].toStdString();
}

TEST_F(COverviewViewTest, SelectionThatOutlivedItsSlotFollowsTheDevice)
{
    AddDevice(3, 5, "Press", "Line");
    CTavimoorNMSView* pView = OpenOverview("Line");
    ASSERT_NE(pView, nullptr);
    pView->SetItemSelected(0, true);
    ASSERT_EQ(pView->SelKey(), LocalDeviceKey(3));

    // The slot went to another device; the selected one came back in slot 6.
    Link().ReleaseSlot(3);
    // Slot 3 now holds a device with MAC tail 9, and the selected one, tail 5, sits in slot 6.
    // Going by the remembered slot number alone would run telnet for Crane.
    FillSlot(Link(), 3, 9, "Crane", "Yard", 4);
    FillSlot(Link(), 6, 5, "Press", "Line", 4);
    MenuAction(ID_TELNET)->trigger();
    EXPECT_EQ(m_launcher.m_calls, QStringList{"run x-terminal-emulator -e telnet 10.0.0.5"});
    // Running the command has also brought the stored key up to date, from slot 3 to slot 6.
    EXPECT_EQ(pView->SelKey(), LocalDeviceKey(6));

    // Gone from every slot: nothing runs.
    Link().ReleaseSlot(6);
    // Slot 6 is taken by tail 7, so a search for tail 5 finds no slot, although the list still
    // shows the item.
    FillSlot(Link(), 6, 7, "Hoist", "Dock", 4);
    m_launcher.m_calls.clear();
    MenuAction(ID_TELNET)->trigger();
    DoubleClickAt(Viewport(*pView), pView->ItemRect(0).center());
    EXPECT_TRUE(m_launcher.m_calls.isEmpty());
}

TEST_F(COverviewViewTest, TreeDoubleClickOpensGroupOrPortWindow)
{
    AddDevice(2, 1, "Press", "Line");
    AddDevice(5, 2, "Drill", "Line", 4, false);
    QTreeWidget* pControl = Tree().TreeControl();
    // Children of a collapsed node have no visible rectangle, so the double clicks below would
    // have nothing to hit.
    GroupNode(Tree(), "Line")->setExpanded(true);
    DrainEvents();
    auto doubleClick = [&](QTreeWidgetItem* pItem) {
        DoubleClickAt(pControl->viewport(), pControl->visualItemRect(pItem).center());
        DrainEvents();
    };
    doubleClick(Tree().ItemFromHandle(Link().Slot(5).TreeItem()));
    // The device in slot 5 has lost its connection, so its node opens no port window.
    EXPECT_TRUE(m_portWindowSlots.empty());
    doubleClick(Tree().ItemFromHandle(Link().Slot(2).TreeItem()));
    EXPECT_EQ(m_portWindowSlots, std::vector<int>{2});

    doubleClick(GroupNode(Tree(), "Line"));
    ASSERT_NE(OverviewOf("Line"), nullptr);
    // The group window lists the disconnected device too, so both are counted.
    EXPECT_EQ(OverviewOf("Line")->GetItemCount(), 2);
}

} // namespace

namespace {

TEST_F(COverviewViewTest, GroupHighlightedAfterADeletionOpensWithGroupOverview)
{
    // The selected group goes with its last device; the tree highlights the
    // next group, which "Group Overview" then opens.
    AddDevice(2, 1, "Press", "Line");
    AddDevice(5, 2, "Crane", "Yard");
    SelectGroup(QStringLiteral("Line"));
    // Removes the node from the tree alone; the test is about where the highlight goes.
    Tree().RemoveDevice(LocalDeviceKey(2));
    ASSERT_EQ(GroupNames(Tree()), QStringList{"Yard"});
    // Nobody clicks on Yard. The command has to work from the highlight that the tree set itself.
    ASSERT_EQ(Tree().TreeControl()->currentItem(), GroupNode(Tree(), "Yard"));
    QAction* pAction = MenuAction(ID_GROUP_OVERVIEW);
    ASSERT_TRUE(pAction->isEnabled());
    pAction->trigger();
    EXPECT_NE(OverviewOf("Yard"), nullptr);
}

} // namespace
