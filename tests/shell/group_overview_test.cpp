// SPDX-License-Identifier: GPL-3.0-or-later
// "Group Overview" as a toggle over the open-overview table, and the
// tree's open requests.

#include "shell_fixture.h"

#include "res/command_ids.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QAction>
#include <QMdiArea>
#include <cstring>

namespace {

// Opens and closes group overviews through the menu command, direct calls and posted tree
// requests, and checks the table of open overviews after each step. The selection in the fake tree
// decides what is opened: its name picks the row, and choosing a name that is already open closes
// it. The fixture makes the frame in SetUp, so every test starts with an empty table and a
// listening device port.
class CGroupOverviewTest : public CShellFixture {
protected:
    void SetUp() override
    {
        CShellFixture::SetUp();
        MakeFrame();
    }
    void SelectGroup(const CFakeGroupTree::Node& node, const QByteArray& name) { m_tree.Select(&node, name); }
    QString RowName(int nRow) const { return QString::fromLatin1(m_pFrame->GroupDocs().Row(nRow).szName); }
    int OpenChildren() const { return int(m_pFrame->MdiArea()->subWindowList().size()); }
};

TEST_F(CGroupOverviewTest, FirstChoiceOpensTheGroupsOverviewAndTheSecondClosesIt)
{
    SelectGroup(m_tree.m_groupA, "Plant-A");
    QAction* pAction = FrameAction(ID_GROUP_OVERVIEW);
    ASSERT_TRUE(pAction->isEnabled());
    EXPECT_FALSE(pAction->isChecked());

    pAction->trigger();
    ASSERT_EQ(m_pFrame->GroupDocs().Count(), 1);
    EXPECT_EQ(RowName(0), QStringLiteral("Plant-A"));
    auto* pDoc = dynamic_cast<CDocument*>(m_pFrame->GroupDocs().Row(0).pDoc);
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->GetTitle(), QStringLiteral("Plant-A"));
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("Sendaric - Plant-A"));
    EXPECT_TRUE(FrameAction(ID_GROUP_OVERVIEW)->isChecked());

    FrameAction(ID_GROUP_OVERVIEW)->trigger();
    // The view goes at once, but the child window is only marked for deletion. It is therefore
    // counted after RunDeferredDeletes.
    EXPECT_EQ(m_nViewsDestroyed, 1);
    EXPECT_EQ(m_pFrame->GroupDocs().Count(), 0);
    EXPECT_FALSE(FrameAction(ID_GROUP_OVERVIEW)->isChecked());
    RunDeferredDeletes();
    EXPECT_EQ(OpenChildren(), 0);
}

TEST_F(CGroupOverviewTest, RowsMoveUpWhenAnOverviewClosesAndTheNextOneTakesTheFirstFreeRow)
{
    SelectGroup(m_tree.m_groupA, "Plant-A");
    m_pFrame->OpenGroupOverview();
    SelectGroup(m_tree.m_groupB, "Plant-B");
    m_pFrame->OpenGroupOverview();
    ASSERT_EQ(m_pFrame->GroupDocs().Count(), 2);

    // Closes through the document and not through the toggle; the row has to be freed this way
    // too. Plant-B then moves from row 1 to row 0, and Office takes row 1.
    m_pFrame->GroupDocs().Row(0).pDoc->CloseDocument();
    ASSERT_EQ(m_pFrame->GroupDocs().Count(), 1);
    EXPECT_EQ(RowName(0), QStringLiteral("Plant-B"));

    SelectGroup(m_tree.m_groupA, "Office");
    m_pFrame->OpenGroupOverview();
    ASSERT_EQ(m_pFrame->GroupDocs().Count(), 2);
    EXPECT_EQ(RowName(1), QStringLiteral("Office"));
}

TEST_F(CGroupOverviewTest, GroupNamesCompareByteForByte)
{
    SelectGroup(m_tree.m_groupA, "Plant-A");
    m_pFrame->OpenGroupOverview();
    // The node is the same and only the case of the name differs, so a second row shows that the
    // name alone identifies an overview.
    SelectGroup(m_tree.m_groupA, "plant-a");
    m_pFrame->OpenGroupOverview();
    EXPECT_EQ(m_pFrame->GroupDocs().Count(), 2);
}

TEST_F(CGroupOverviewTest, LongGroupNameIsCutToTheRowWidth)
{
    const QByteArray name(40, 'G');
    SelectGroup(m_tree.m_groupA, name);
    m_pFrame->OpenGroupOverview();
    ASSERT_EQ(m_pFrame->GroupDocs().Count(), 1);
    // The 40 characters are cut to 31.
    EXPECT_EQ(std::strlen(m_pFrame->GroupDocs().Row(0).szName), 31u);
    EXPECT_EQ(dynamic_cast<CDocument*>(m_pFrame->GroupDocs().Row(0).pDoc)->GetTitle(), QString(31, QLatin1Char('G')));
    // The same selection closes it again.
    m_pFrame->OpenGroupOverview();
    // The lookup has to cut the name in the same way. Comparing all 40 characters with the stored
    // 31 would find no match and open a second overview.
    EXPECT_EQ(m_pFrame->GroupDocs().Count(), 0);
}

TEST_F(CGroupOverviewTest, FullTableOpensNothingMore)
{
    // One document serves all rows. The names G0, G1 and so on differ from Plant-A, so the refusal
    // comes from the full table and not from the toggle.
    CTestDocument placeholder;
    for (int i = 0; i < kGroupDocRows; ++i)
        ASSERT_GE(m_pFrame->GroupDocs().Add(QByteArray("G") + QByteArray::number(i), &placeholder, nullptr), 0);
    SelectGroup(m_tree.m_groupA, "Plant-A");
    m_pFrame->OpenGroupOverview();
    EXPECT_EQ(m_pFrame->GroupDocs().Count(), kGroupDocRows);
    EXPECT_EQ(OpenChildren(), 0);
}

TEST_F(CGroupOverviewTest, UnusableSelectionDoesNothing)
{
    // Neither the root nor a device is a group, so neither may add a row or open a window.
    SelectGroup(m_tree.m_root, "Groups");
    m_pFrame->OpenGroupOverview();
    SelectGroup(m_tree.m_device, "Device-1");
    m_pFrame->OpenGroupOverview();
    EXPECT_EQ(m_pFrame->GroupDocs().Count(), 0);
    EXPECT_EQ(OpenChildren(), 0);
}

TEST_F(CGroupOverviewTest, TreeOpenIsHandledAfterThePostAndNullMeansTheSelectedGroup)
{
    SelectGroup(m_tree.m_groupA, "Plant-A");
    m_pFrame->PostTreeOpen(nullptr);
    // Still zero directly after the post: the request is handled later, from the event loop.
    EXPECT_EQ(m_pFrame->GroupDocs().Count(), 0);
    EXPECT_TRUE(WaitUntil([&] { return m_pFrame->GroupDocs().Count() == 1; }));
}

TEST_F(CGroupOverviewTest, TreeOpenOfADeviceNodeOpensThePortWindowOnlyWhileConnected)
{
    CTestPeer peer;
    // A real connection to the frame's own port, which is expected to take slot 0.
    ASSERT_TRUE(peer.Connect(m_pFrame->Link().GetListenResult().wPort));
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->Link().Slot(0).IsConnected() != 0; }));
    CFakeGroupTree::Node lostDevice;
    m_pFrame->Link().SetTreeItem(0, &m_tree.m_device);
    // Slot 7 has a tree item but no connection, so opening its node must do nothing.
    m_pFrame->Link().SetTreeItem(7, &lostDevice);

    m_pFrame->OnTreeOpen(&lostDevice);
    EXPECT_TRUE(m_portWindowSlots.empty());
    m_pFrame->OnTreeOpen(&m_tree.m_device);
    EXPECT_EQ(m_portWindowSlots, std::vector<int>{0});
    // Belongs to no slot, so the list keeps its single entry.
    CFakeGroupTree::Node unknown;
    m_pFrame->OnTreeOpen(&unknown);
    EXPECT_EQ(m_portWindowSlots.size(), 1u);
}

} // namespace
