// SPDX-License-Identifier: GPL-3.0-or-later
// The group tree: group and device nodes, images, removal and refresh, the
// selection fields and the double click.

#include "overview_fixture.h"

#include "devlink/device_link.h"
#include "mouse_input.h"
#include "support/slot_state_seed.h"

#include <QTest>
#include <cstring>
#include <functional>
#include <QTreeWidget>

namespace {

// Runs the group tree dialog against a device link whose slots are written directly, without
// network traffic. Add fills a slot and then gives the tree its key; the slot's TreeItem() leads
// back to the node, which is how Node finds it. The tests change slot state through
// CSlotStateSeed, call the tree again and compare nodes, images, the selection fields and the slot
// itself. What a double click or Enter opens arrives through the dialog's callback and collects in
// m_opened. Three tests build their own link and tree or embed the dialog in another widget, to
// start each case afresh or to check key handling.
class CGroupTreeTest : public ::testing::Test {
protected:
    // The slot is filled first because the tree is given just a key and takes name, group and
    // connection from the slot. The reference returned is the link's own slot, so seeding through
    // it changes what the next AddDevice shows.
    CDeviceSocket& Add(int nSlot, std::uint8_t macTail, const char* szName, const char* szGroup, bool bConnected = true)
    {
        CDeviceSocket& slot = FillSlot(m_link, nSlot, macTail, szName, szGroup, 4, bConnected);
        m_tree.AddDevice(LocalDeviceKey(nSlot));
        return slot;
    }
    void Select(QTreeWidgetItem* pItem) { m_tree.TreeControl()->setCurrentItem(pItem); }
    QTreeWidgetItem* Root() { return m_tree.ItemFromHandle(m_tree.RootItem()); }
    // Looks the handle up anew on each call, so a node that was moved or recreated is still found;
    // a pointer kept from before might be dangling.
    QTreeWidgetItem* Node(int nSlot) { return m_tree.ItemFromHandle(m_link.Slot(nSlot).TreeItem()); }
    // The item must be laid out for this to hit it: the dialog shown and its parent nodes
    // expanded. Scrolling comes before visualItemRect because that rectangle is in viewport
    // coordinates and shifts with the scroll position. The events go to the viewport, which is the
    // widget that receives mouse input in a Qt item view.
    void DoubleClick(QTreeWidgetItem* pItem)
    {
        QTreeWidget* pControl = m_tree.TreeControl();
        pControl->scrollToItem(pItem);
        DoubleClickAt(pControl->viewport(), pControl->visualItemRect(pItem).center());
    }

    CScriptedPrompter m_prompter;
    CTestPreferences m_preferences;
    // Members are constructed in the order they are declared: prompter and preferences before the
    // link, the link before the tree that reads from it. Keep this order, as destruction runs the
    // other way round.
    CDeviceLink m_link{m_prompter, m_preferences};
    std::vector<TreeItemHandle> m_opened;
    // The callback writes to m_opened, which is declared earlier and so outlives the tree.
    CGroupTreeDlg m_tree{m_link.Source(), [this](TreeItemHandle hItem) { m_opened.push_back(hItem); }};
};

TEST_F(CGroupTreeTest, StartsWithTheRootAlone)
{
    EXPECT_EQ(m_tree.TreeControl()->objectName(), QStringLiteral("tree1001"));
    ASSERT_NE(Root(), nullptr);
    EXPECT_EQ(Root()->text(0), QStringLiteral("Groups"));
    EXPECT_EQ(m_tree.ItemImage(m_tree.RootItem()), kTreeImageRoot);
    EXPECT_EQ(m_tree.ChildCount(m_tree.RootItem()), 0);
    // With no node highlighted, the selection is an empty text and a null handle.
    EXPECT_TRUE(m_tree.SelectedText().isEmpty());
    EXPECT_EQ(m_tree.SelectedItem(), nullptr);
}

TEST_F(CGroupTreeTest, GroupsInOrderOfFirstAppearanceDevicesInOrderOfArrival)
{
    // Slots are filled as 4, 1, 2, 3 so that arrival and slot number disagree. By slot number
    // "Yard" would come first and "Drill" before "Press"; the lists below expect the order of
    // arrival.
    Add(4, 1, "Press", "Line");
    Add(1, 2, "Crane", "Yard");
    Add(2, 3, "Drill", "Line");
    Add(3, 4, "Lathe", "line"); // letter case makes another group
    EXPECT_EQ(GroupNames(m_tree), (QStringList{"Line", "Yard", "line"}));
    EXPECT_EQ(DeviceNames(m_tree, "Line"), (QStringList{"Press", "Drill"}));
    EXPECT_EQ(DeviceNames(m_tree, "line"), QStringList{"Lathe"});
    EXPECT_TRUE(Root()->isExpanded());
    // New devices leave their group folded, while the root is open from the start.
    EXPECT_FALSE(GroupNode(m_tree, "Line")->isExpanded());
    EXPECT_EQ(m_tree.ItemImage(m_tree.HandleOf(GroupNode(m_tree, "Line"))), kTreeImageGroup);
    for (int nSlot : {1, 2, 3, 4}) {
        ASSERT_NE(Node(nSlot), nullptr) << nSlot;
        EXPECT_EQ(m_tree.ItemImage(m_link.Slot(nSlot).TreeItem()), kTreeImageDevice);
    }
    EXPECT_EQ(Node(2)->parent(), GroupNode(m_tree, "Line"));
}

TEST_F(CGroupTreeTest, RepeatedDeviceInfoKeepsOneNode)
{
    CDeviceSocket& slot = Add(0, 1, "Press", "Line");
    Add(1, 2, "Drill", "Line");
    const TreeItemHandle hFirst = slot.TreeItem();
    // Puts the lost image on the node first, so the connected image expected further down proves
    // that AddDevice sets it again.
    m_tree.MarkDisconnected(LocalDeviceKey(0));

    // The same report again, then a new name: the node stays where it was.
    m_tree.AddDevice(LocalDeviceKey(0));
    std::strcpy(CSlotStateSeed::Info(slot).name, "Press 2");
    m_tree.AddDevice(LocalDeviceKey(0));
    // An equal handle shows that the node was updated in place and not deleted and added again;
    // the list below also checks that it still stands before "Drill".
    EXPECT_EQ(slot.TreeItem(), hFirst);
    EXPECT_EQ(DeviceNames(m_tree, "Line"), (QStringList{"Press 2", "Drill"}));
    EXPECT_EQ(m_tree.ItemImage(hFirst), kTreeImageDevice);

    // A new group moves the node; the old group keeps its other device.
    std::strcpy(CSlotStateSeed::Info(slot).group, "Yard");
    m_tree.AddDevice(LocalDeviceKey(0));
    EXPECT_EQ(GroupNames(m_tree), (QStringList{"Line", "Yard"}));
    EXPECT_EQ(DeviceNames(m_tree, "Line"), QStringList{"Drill"});
    EXPECT_EQ(DeviceNames(m_tree, "Yard"), QStringList{"Press 2"});

    // The last device leaving a group takes the group node with it.
    std::strcpy(CSlotStateSeed::Info(m_link.Slot(1)).group, "Yard");
    // Slot 1 was the last device in "Line", so its move removes that group, and its node is
    // appended behind "Press 2".
    m_tree.AddDevice(LocalDeviceKey(1));
    EXPECT_EQ(GroupNames(m_tree), QStringList{"Yard"});
    EXPECT_EQ(DeviceNames(m_tree, "Yard"), (QStringList{"Press 2", "Drill"}));
}

TEST_F(CGroupTreeTest, MarkDisconnectedShowsTheLostImage)
{
    Add(0, 1, "Press", "Line");
    m_tree.MarkDisconnected(LocalDeviceKey(0));
    EXPECT_EQ(m_tree.ItemImage(m_link.Slot(0).TreeItem()), kTreeImageDeviceLost);
    // Losing the connection changes the image but keeps the node and its name; taking the node
    // away is left to RemoveDevice, DeleteDeviceNode or RefreshTree.
    EXPECT_EQ(DeviceNames(m_tree, "Line"), QStringList{"Press"});
}

TEST_F(CGroupTreeTest, RemoveDeviceDeletesAnEmptiedGroup)
{
    Add(0, 1, "Press", "Line");
    Add(1, 2, "Drill", "Line");
    Add(2, 3, "Crane", "Yard");
    // The group itself is highlighted, so removing one of its two devices must leave the selection
    // as it is.
    Select(GroupNode(m_tree, "Line"));
    EXPECT_EQ(m_tree.SelectedText(), QByteArray("Line"));

    m_tree.RemoveDevice(LocalDeviceKey(0));
    EXPECT_EQ(DeviceNames(m_tree, "Line"), QStringList{"Drill"});
    EXPECT_EQ(m_tree.SelectedText(), QByteArray("Line"));
    // Removal also clears the handle kept in the slot, so the slot no longer points at a deleted
    // node.
    EXPECT_EQ(m_link.Slot(0).TreeItem(), nullptr);

    m_tree.RemoveDevice(LocalDeviceKey(1));
    EXPECT_EQ(GroupNames(m_tree), QStringList{"Yard"});
}

TEST_F(CGroupTreeTest, SelectionIsTheHighlightedNodeAfterEveryDeletion)
{
    // Each deletion removes the highlighted node (or its group); the tree
    // highlights a neighbour, and the selection fields name that node.
    struct Case {
        const char* szWhat;
        int nSelectSlot; // the device node to select, or -1 for its group "Line"
        // Tree and link are passed in because each case runs on a pair of its own, not on the
        // fixture's.
        std::function<void(CGroupTreeDlg&, CDeviceLink&)> remove;
    };
    const Case cases[] = {
        {"last device removed", -1, [](CGroupTreeDlg& tree, CDeviceLink&) { tree.RemoveDevice(LocalDeviceKey(0)); }},
        {"last device changes group", -1,
         [](CGroupTreeDlg& tree, CDeviceLink& link) {
             // The new group name takes effect at AddDevice: the node moves to "Dock", and the
             // emptied, highlighted "Line" is deleted.
             std::strcpy(CSlotStateSeed::Info(link.Slot(0)).group, "Dock");
             tree.AddDevice(LocalDeviceKey(0));
         }},
        {"device node of a reconnection", 0,
         [](CGroupTreeDlg& tree, CDeviceLink&) { tree.DeleteDeviceNode(LocalDeviceKey(0)); }},
        {"refresh drops the group", -1,
         [](CGroupTreeDlg& tree, CDeviceLink& link) {
             // Clearing the flag makes slot 0 a disconnected device, which the refresh drops along
             // with its group.
             CSlotStateSeed::Connected(link.Slot(0)) = 0;
             tree.RefreshTree();
         }},
    };
    for (const Case& c : cases) {
        CScriptedPrompter prompter;
        CDeviceLink link(prompter, m_preferences);
        CGroupTreeDlg tree(link.Source(), {});
        tree.resize(300, 400);
        tree.show();
        FillSlot(link, 0, 1, "Press", "Line", 4, true);
        tree.AddDevice(LocalDeviceKey(0));
        // A second group guarantees that a neighbour is left to highlight once "Line" is gone.
        FillSlot(link, 1, 2, "Crane", "Yard", 4, true);
        tree.AddDevice(LocalDeviceKey(1));
        QTreeWidgetItem* pLine = GroupNode(tree, "Line");
        pLine->setExpanded(true);
        tree.TreeControl()->setCurrentItem(c.nSelectSlot < 0 ? pLine : tree.ItemFromHandle(link.Slot(0).TreeItem()));

        c.remove(tree, link);
        // The widget's own current item is the reference value. The test does not fix which
        // neighbour gets highlighted, just that the dialog's handle and text agree with it.
        QTreeWidgetItem* pShown = tree.TreeControl()->currentItem();
        ASSERT_NE(pShown, nullptr) << c.szWhat;
        EXPECT_EQ(tree.SelectedItem(), tree.HandleOf(pShown)) << c.szWhat;
        EXPECT_EQ(tree.ItemFromHandle(tree.SelectedItem()), pShown) << c.szWhat;
        EXPECT_EQ(QString::fromUtf8(tree.SelectedText()), pShown->text(0)) << c.szWhat;
    }
}

TEST_F(CGroupTreeTest, RefreshDropsDisconnectedDevicesAndEmptyGroups)
{
    struct Case {
        bool bFirstConnected;
        QStringList groups;
        QStringList lineDevices;
    };
    const Case cases[] = {
        {true, {"Line", "Yard"}, {"Press"}},
        {false, {"Yard"}, {}},
    };
    // Slot 1 is disconnected and slot 2 connected in both cases; slot 0 varies. "Line" therefore
    // keeps "Press" in the first case and is emptied and removed in the second.
    for (const Case& c : cases) {
        CScriptedPrompter prompter;
        CDeviceLink link(prompter, m_preferences);
        CGroupTreeDlg tree(link.Source(), {});
        for (auto [nSlot, szName, szGroup, bConnected] :
             {std::tuple{0, "Press", "Line", c.bFirstConnected}, std::tuple{1, "Drill", "Line", false},
              std::tuple{2, "Crane", "Yard", true}, std::tuple{3, "Hoist", "Dock", true}}) {
            FillSlot(link, nSlot, std::uint8_t(nSlot + 1), szName, szGroup, 4, bConnected);
            tree.AddDevice(LocalDeviceKey(nSlot));
        }
        // A reconnection leaves an empty group node behind; the refresh takes it.
        tree.DeleteDeviceNode(LocalDeviceKey(3));
        // With the flag set, slot 3 does not count as disconnected, so "Dock" can go for one
        // reason alone: its node has no devices.
        CSlotStateSeed::Connected(link.Slot(3)) = 1;

        tree.RefreshTree();
        EXPECT_EQ(GroupNames(tree), c.groups);
        // DeviceNames also returns an empty list for a group that does not exist, so the line
        // above is what proves "Line" is gone.
        EXPECT_EQ(DeviceNames(tree, "Line"), c.lineDevices);
        // The refresh gives up the slot as well as the node: its index becomes -1 and its handle
        // null. Connected slots keep their index, as slot 2 shows.
        EXPECT_EQ(link.Slot(1).SlotIndex(), -1);
        EXPECT_EQ(link.Slot(1).TreeItem(), nullptr);
        EXPECT_EQ(link.Slot(0).SlotIndex(), c.bFirstConnected ? 0 : -1);
        EXPECT_EQ(link.Slot(2).SlotIndex(), 2);
    }
}

TEST_F(CGroupTreeTest, ExpandedGroupShowsTheOpenFolder)
{
    Add(0, 1, "Press", "Line");
    QTreeWidgetItem* pGroup = GroupNode(m_tree, "Line");
    // The image follows the expanded state in both directions, here through setExpanded without a
    // mouse click.
    pGroup->setExpanded(true);
    EXPECT_EQ(m_tree.ItemImage(m_tree.HandleOf(pGroup)), kTreeImageGroupOpen);
    pGroup->setExpanded(false);
    EXPECT_EQ(m_tree.ItemImage(m_tree.HandleOf(pGroup)), kTreeImageGroup);
    // The root is no group: its globe stays.
    Root()->setExpanded(false);
    Root()->setExpanded(true);
    EXPECT_EQ(m_tree.ItemImage(m_tree.RootItem()), kTreeImageRoot);
}

TEST_F(CGroupTreeTest, SelectionFieldsFollowTheTree)
{
    Add(0, 1, "Press", "Line");
    GroupNode(m_tree, "Line")->setExpanded(true);
    Select(Node(0));
    EXPECT_EQ(m_tree.SelectedItem(), m_link.Slot(0).TreeItem());
    EXPECT_EQ(m_tree.SelectedText(), QByteArray("Press"));
    Select(Root());
    EXPECT_EQ(m_tree.SelectedItem(), m_tree.RootItem());
    EXPECT_EQ(m_tree.SelectedText(), QByteArray("Groups"));
}

TEST_F(CGroupTreeTest, DoubleClickPostsTheTreeOpenMessage)
{
    // Size and visibility come first, because the clicks are aimed at item rectangles that need a
    // laid out widget.
    m_tree.resize(300, 400);
    m_tree.show();
    Add(0, 1, "Press", "Line");
    Add(1, 2, "Drill", "Yard");
    GroupNode(m_tree, "Line")->setExpanded(true);
    m_tree.DeleteDeviceNode(LocalDeviceKey(1)); // leaves "Yard" without devices

    DoubleClick(Root());
    EXPECT_TRUE(m_opened.empty());
    // The double click opens; it neither folds nor unfolds the node.
    EXPECT_TRUE(Root()->isExpanded());

    // A group that has devices is reported as a null handle, not as its own; a device, and a group
    // without devices, are reported by their own handles further down.
    DoubleClick(GroupNode(m_tree, "Line"));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], nullptr);
    EXPECT_TRUE(GroupNode(m_tree, "Line")->isExpanded());
    // The same click is tried on a folded group, to show that neither state is toggled.
    GroupNode(m_tree, "Line")->setExpanded(false);
    DoubleClick(GroupNode(m_tree, "Line"));
    EXPECT_FALSE(GroupNode(m_tree, "Line")->isExpanded());
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_EQ(m_opened[1], nullptr);
    // Unfolds the group again so that the device node has a rectangle to click on.
    GroupNode(m_tree, "Line")->setExpanded(true);

    DoubleClick(Node(0));
    ASSERT_EQ(m_opened.size(), 3u);
    EXPECT_EQ(m_opened[2], m_link.Slot(0).TreeItem());

    DoubleClick(GroupNode(m_tree, "Yard"));
    ASSERT_EQ(m_opened.size(), 4u);
    EXPECT_EQ(m_opened[3], m_tree.HandleOf(GroupNode(m_tree, "Yard")));
}

TEST_F(CGroupTreeTest, EnterOnANodeDoesWhatADoubleClickDoes)
{
    m_tree.resize(300, 400);
    m_tree.show();
    Add(0, 1, "Press", "Line");
    GroupNode(m_tree, "Line")->setExpanded(true);
    struct Case {
        QTreeWidgetItem* pItem;
        std::vector<TreeItemHandle> opened;
    };
    // The expected lists mirror the double click: nothing for the root, one null handle for a
    // group with devices, and the device's own handle for a device.
    const Case cases[] = {
        {Root(), {}},
        {GroupNode(m_tree, "Line"), {nullptr}},
        {Node(0), {m_link.Slot(0).TreeItem()}},
    };
    for (const Case& c : cases) {
        // Qt has separate codes for the main key and the keypad key, and both must work.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            m_opened.clear();
            Select(c.pItem);
            // The state is compared with the one before the key press, since the root and "Line"
            // are open and the device node is not.
            const bool bExpanded = c.pItem->isExpanded();
            QTest::keyClick(m_tree.TreeControl(), key);
            EXPECT_EQ(m_opened, c.opened) << c.pItem->text(0).toStdString() << " key " << key;
            EXPECT_EQ(c.pItem->isExpanded(), bExpanded);
        }
    }
}

TEST_F(CGroupTreeTest, EnterAndEscDoNotCloseTheDialog)
{
    QWidget bar;
    // As a child widget the tree becomes visible when its parent is shown, without a show() of its
    // own.
    m_tree.setParent(&bar);
    bar.show();
    ASSERT_TRUE(m_tree.isVisible());
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        // Keys go to the tree control and to the dialog itself, since either may be the one to
        // handle them.
        QTest::keyClick(m_tree.TreeControl(), key);
        QTest::keyClick(&m_tree, key);
        EXPECT_TRUE(m_tree.isVisible()) << key;
    }
    // A QWidget deletes its children when destroyed. The tree is a member of the fixture, so it
    // must be detached before bar goes out of scope or it would be destroyed twice.
    m_tree.setParent(nullptr);
}

TEST_F(CGroupTreeTest, StaleHandlesNameNoNode)
{
    CDeviceSocket& slot = Add(0, 1, "Press", "Line");
    const TreeItemHandle hOld = slot.TreeItem();
    m_tree.RemoveDevice(LocalDeviceKey(0));
    // The same device returns to the same slot with the same texts, yet gets a new handle. The old
    // one must resolve to null and not to the new node.
    Add(0, 1, "Press", "Line");
    EXPECT_NE(slot.TreeItem(), hOld);
    EXPECT_EQ(m_tree.ItemFromHandle(hOld), nullptr);
    // Calls for slots outside the table do nothing.
    for (int nSlot : {-1, kSlotCount}) {
        m_tree.AddDevice(LocalDeviceKey(nSlot));
        m_tree.RemoveDevice(LocalDeviceKey(nSlot));
        m_tree.MarkDisconnected(LocalDeviceKey(nSlot));
        m_tree.DeleteDeviceNode(LocalDeviceKey(nSlot));
    }
    EXPECT_EQ(GroupNames(m_tree), QStringList{"Line"});
}

} // namespace
