// SPDX-License-Identifier: GPL-3.0-or-later
// Menus, toolbar, prompts and update states of the main frame.

#include "shell_fixture.h"

#include "res/command_ids.h"
#include "support/event_wait.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// Compares the menus, toolbar, status bar and command states of a live frame with tables written
// out by hand. The menu tables are built from shared parts with Join, and ExpectMenuBar walks them
// beside the real menu bar, matching count, order, id and text. Their ids are plain numbers, so a
// changed command constant shows up as a failure. Tests of command states open documents or change
// the fake tree, then read actions through FrameAction, which refreshes the states before it
// returns.
struct ExpectedItem {
    int nId; // 0: separator
    const char* szText;
};
// Concatenates the parts in the order given and adds no separators of its own. The tables below
// are initialised in order of definition, so a part such as kBroker must stand above the lists
// joined from it; below them, it would be copied before it is constructed.
std::vector<ExpectedItem> Join(std::initializer_list<std::vector<ExpectedItem>> parts)
{
    std::vector<ExpectedItem> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct ExpectedPopup {
    const char* szTitle;
    std::vector<ExpectedItem> items;
};

// Carries a separator at both ends, so kFile becomes Open, separator, Connect, Disconnect,
// separator, Exit: six entries from parts of one, four and one.
const std::vector<ExpectedItem> kBroker = {
    {0, ""}, {32845, "Connect to &Fleet Broker..."}, {32846, "&Disconnect from Fleet Broker"}, {0, ""}};
const std::vector<ExpectedItem> kFile = Join({{{61219, "&Open"}}, kBroker, {{57665, "E&xit"}}});
// The device and port lists also save what they show.
const std::vector<ExpectedItem> kListFile = Join(
    {{{61219, "&Open"}, {32843, "Save List as &CSV..."}}, kBroker, {{57665, "E&xit"}}});
const std::vector<ExpectedItem> kWindow = {{57650, "&Cascade"}, {57651, "&Tile"}, {57649, "&Arrange Icons"}};
const std::vector<ExpectedItem> kSettings = {
    {32811, "Pass&word"}, {32810, "&Path Setting"}, {32812, "&Communication"}, {32813, "&Screen"}};
const std::vector<ExpectedItem> kHelp = {{57664, "&About Sendaric..."}};
// The lists every frame's View menu opens with.
const std::vector<ExpectedItem> kViewLists = {{32775, "Group &Overview"},
                                              {0, ""},
                                              {32794, "&Refresh Group Tree"},
                                              {0, ""},
                                              {32840, "&All Devices"},
                                              {32844, "All &Ports"},
                                              {32841, "Device &Events"},
                                              {32842, "Device &Notices"},
                                              {0, ""}};

// The shared View lists already end in a separator, so the bar toggles follow them directly: nine
// entries plus three make twelve.
const std::vector<ExpectedPopup> kMenu128 = {
    {"&File", kFile},
    {"&View", Join({kViewLists, {{59392, "Main &Toolbar"}, {59393, "&Status Bar"}, {32773, "&Group Bar"}}})},
    {"&Settings", kSettings},
    {"&Help", kHelp},
};
const std::vector<ExpectedPopup> kMenu129 = {
    {"&File", kListFile},
    {"&View", Join({kViewLists,
                    {{32782, "&Icon"},
                     {32783, "&Detail"},
                     {0, ""},
                     {59392, "Main &Toolbar"},
                     {59393, "&Status Bar"},
                     {32773, "&Group Bar"}}})},
    {"&Config", {{32795, "&Web Configurator"}, {32796, "&Telnet"}}},
    {"&Window", kWindow},
    {"&Settings", kSettings},
    {"&Help", kHelp},
};
const std::vector<ExpectedPopup> kMenu152 = {
    {"&File", kListFile},
    {"&View", Join({kViewLists,
                    {{61216, "&Statistics"},
                     {61217, "Se&ttings"},
                     {0, ""},
                     {32808, "&Port Toolbar"},
                     {59393, "&Status Bar"},
                     {32773, "&Group Bar"}}})},
    {"&Port",
     {{61218, "&DataScope"}, {32820, "Reset &Count"}, {0, ""}, {32814, "&Logging Start"}, {32815, "&Save Log File"}}},
    {"&Window", kWindow},
    {"&Settings", kSettings},
    {"&Help", kHelp},
};
// Qt shows what follows a tab in an action's text as its shortcut, but the tab and the shortcut
// stay part of text(), so the Edit entries have to include them.
const std::vector<ExpectedPopup> kMenu172 = {
    {"&File", Join({{{61219, "&Open"}, {61241, "&Export Capture..."}, {61246, "Export as &Text..."}},
                    kBroker,
                    {{57665, "E&xit"}}})},
    {"&Edit",
     {{57634, "&Copy\tCtrl+C"},
      {61242, "Copy as &Hex"},
      {57642, "Select &All\tCtrl+A"},
      {0, ""},
      {57636, "&Find...\tCtrl+F"},
      {61250, "&Go To..."},
      {0, ""},
      {61251, "Set &Marker..."},
      {61252, "Mar&kers"}}},
    {"&View", Join({kViewLists,
                    {{61247, "Tx &and Rx"},
                     {61248, "Tx &Only"},
                     {61249, "Rx O&nly"},
                     {0, ""},
                     {32809, "&Datascope Toolbar"},
                     {61245, "Stat&istics"},
                     {59393, "&Status Bar"},
                     {32773, "&Group Bar"}}})},
    {"&Window", kWindow},
    {"&DataScope",
     {{61220, "&Start"},
      {61221, "S&top"},
      {61222, "C&lear"},
      {61223, "&Cap Start"},
      {61224, "Cap St&op"},
      {61225, "&Hex"},
      {61226, "Back"}}},
    {"&Replay", {{61243, "&Play"}, {61244, "S&tep"}}},
    {"&Settings", kSettings},
    {"&Help", kHelp},
};

class CMainFrameMenusTest : public CShellFixture {
protected:
    // Walks both levels of the menu bar. The ASSERT size checks come before the indexing, so a
    // missing popup or item ends the helper instead of reading past the list; they return from
    // this function alone, and the calling test carries on.
    void ExpectMenuBar(const std::vector<ExpectedPopup>& expected)
    {
        const QList<QAction*> popups = m_pFrame->menuBar()->actions();
        ASSERT_EQ(popups.size(), qsizetype(expected.size()));
        for (std::size_t p = 0; p < expected.size(); ++p) {
            SCOPED_TRACE(expected[p].szTitle);
            EXPECT_EQ(popups[qsizetype(p)]->text(), QString::fromUtf8(expected[p].szTitle));
            const QList<QAction*> items = popups[qsizetype(p)]->menu()->actions();
            ASSERT_EQ(items.size(), qsizetype(expected[p].items.size()));
            for (std::size_t i = 0; i < expected[p].items.size(); ++i) {
                const ExpectedItem& item = expected[p].items[i];
                // A separator has no command id or text to compare, so isSeparator is the whole
                // check.
                if (item.nId == 0) {
                    EXPECT_TRUE(items[qsizetype(i)]->isSeparator()) << i;
                    continue;
                }
                EXPECT_EQ(m_pFrame->Actions().IdOf(items[qsizetype(i)]), item.nId) << i;
                EXPECT_EQ(items[qsizetype(i)]->text(), QString::fromUtf8(item.szText)) << i;
            }
        }
    }
};

TEST_F(CMainFrameMenusTest, FrameMenuWithoutChildWindow)
{
    MakeFrame();
    EXPECT_EQ(m_pFrame->CurrentMenuId(), IDR_MAINFRAME);
    ExpectMenuBar(kMenu128);
}

TEST_F(CMainFrameMenusTest, ActiveChildBringsItsTemplatesMenuAndClosingItRestoresTheFrameMenu)
{
    MakeFrame();
    const std::vector<ExpectedPopup>* expected[] = {&kMenu129, &kMenu152, &kMenu172};
    const int ids[] = {IDR_OVERVIEW, IDR_PORT, IDR_DATASCOPE};
    // Positions 0, 1 and 2 follow the order in which SetUp adds the templates, so both arrays here
    // must keep that order.
    for (int nPosition = 0; nPosition < 3; ++nPosition) {
        SCOPED_TRACE(ids[nPosition]);
        CDocument* pDoc = OpenTestDocument(nPosition);
        ASSERT_NE(pDoc, nullptr);
        EXPECT_EQ(m_pFrame->CurrentMenuId(), ids[nPosition]);
        ExpectMenuBar(*expected[nPosition]);
        pDoc->CloseDocument();
        // Carries out deferred deletions at once, since the test runs no event loop of its own
        // that would do it before the menu id is read.
        RunDeferredDeletes();
        EXPECT_EQ(m_pFrame->CurrentMenuId(), IDR_MAINFRAME);
    }
}

TEST_F(CMainFrameMenusTest, MainToolbarButtonsInOrderAt32Pixels)
{
    MakeFrame();
    QToolBar* pBar = m_pFrame->MainToolBar();
    ASSERT_NE(pBar, nullptr);
    EXPECT_EQ(pBar->iconSize(), QSize(32, 32));
    const std::vector<int> expected = {32773, 0, 32775, 0, 32782, 32783, 0, 57664};
    const QList<QAction*> actions = pBar->actions();
    ASSERT_EQ(actions.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == 0) {
            EXPECT_TRUE(actions[qsizetype(i)]->isSeparator()) << i;
        } else {
            EXPECT_EQ(m_pFrame->Actions().IdOf(actions[qsizetype(i)]), expected[i]) << i;
            EXPECT_FALSE(actions[qsizetype(i)]->icon().isNull()) << i;
            auto* pButton = qobject_cast<QToolButton*>(pBar->widgetForAction(actions[qsizetype(i)]));
            ASSERT_NE(pButton, nullptr);
            EXPECT_TRUE(pButton->autoRaise()) << "flat button " << i;
        }
    }
}

TEST_F(CMainFrameMenusTest, StatusTextAndTooltipComeFromTheCommandsString)
{
    MakeFrame();
    // An empty szStatus demands an empty status tip. QAction derives a tooltip from its own text
    // when none is set, so the expected ones tell the two apart: "Toggle StatusBar" cannot come
    // from the menu's "&Status Bar".
    struct Case {
        int nId;
        const char* szStatus;
        const char* szToolTip;
    } cases[] = {
        {ID_GROUP_OVERVIEW, "Show devices in the group.", "Group Overview"},
        {ID_FILE_OPEN_CAPTURE, "", "Open"},
        {ID_GROUP_BAR, "Toggle Group Tree.", "Group Tree"},
        {ID_PASSWORD, "Password setting", "Password"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar", "Toggle StatusBar"},
    };
    for (const Case& c : cases) {
        QAction* pAction = FrameAction(c.nId);
        EXPECT_EQ(pAction->statusTip(), QString::fromUtf8(c.szStatus)) << c.nId;
        EXPECT_EQ(pAction->toolTip(), QString::fromUtf8(c.szToolTip)) << c.nId;
    }
}

TEST_F(CMainFrameMenusTest, StatusBarHasMessagePaneThenKeyStatePanes)
{
    MakeFrame();
    QStatusBar* pStatus = m_pFrame->statusBar();
    ASSERT_NE(pStatus->findChild<QLabel*>(QStringLiteral("messagePane")), nullptr);
    QList<int> positions;
    for (const char* szPane : {"paneCAP", "paneNUM", "paneSCRL"}) {
        auto* pPane = pStatus->findChild<QLabel*>(QString::fromLatin1(szPane));
        ASSERT_NE(pPane, nullptr) << szPane;
        // Skips the four letters of "pane": "paneCAP" must show "CAP".
        EXPECT_EQ(pPane->text(), QString::fromLatin1(szPane + 4));
        // The x positions are gathered in the order CAP, NUM, SCRL, so rising values prove that
        // the panes run from left to right.
        positions.append(pPane->x());
    }
    EXPECT_LT(positions[0], positions[1]);
    EXPECT_LT(positions[1], positions[2]);
}

TEST_F(CMainFrameMenusTest, BarTogglesAreCheckedWhileTheBarIsVisible)
{
    MakeFrame();
    // isVisible is true for a child widget when its parents are shown too, so these checks rely on
    // MakeFrame having called show().
    QWidget* bars[] = {m_pFrame->MainToolBar(), m_pFrame->statusBar(), m_pFrame->GroupBar()};
    const int ids[] = {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_GROUP_BAR};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(ids[i]);
        QAction* pAction = FrameAction(ids[i]);
        EXPECT_TRUE(pAction->isEnabled());
        EXPECT_TRUE(pAction->isChecked());
        pAction->trigger();
        EXPECT_FALSE(bars[i]->isVisible());
        // Asking through FrameAction again runs UpdateCommandStates, so the check mark is read
        // after the states have caught up with the bar.
        EXPECT_FALSE(FrameAction(ids[i])->isChecked());
        pAction->trigger();
        EXPECT_TRUE(bars[i]->isVisible());
        EXPECT_TRUE(FrameAction(ids[i])->isChecked());
    }
}

TEST_F(CMainFrameMenusTest, CommandsWithoutTheirWindowsAreDisabled)
{
    // The fake group bar is left out and no document is opened, so commands that need a tree or a
    // child window have nothing to act on.
    MakeFrame(false);
    for (int nId : {ID_GROUP_BAR, ID_GROUP_OVERVIEW, ID_REFRESH_TREE, ID_VIEW_ICON, ID_VIEW_DETAIL,
                    ID_FILE_OPEN_CAPTURE, ID_PATH_SETTING, ID_COMMUNICATION, ID_SCREEN})
        EXPECT_FALSE(FrameAction(nId)->isEnabled()) << nId;
    for (int nId : {ID_APP_EXIT, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})
        EXPECT_TRUE(FrameAction(nId)->isEnabled()) << nId;
}

TEST_F(CMainFrameMenusTest, GroupOverviewIsEnabledOnlyForAGroupWithDevices)
{
    MakeFrame();
    // The row "group with devices" is the enabled one; the two after it change one input each,
    // first the root's child count from 1 to 0, then the text to empty, and either change must
    // disable the command. The root row has a child and a text as well, so these alone are not
    // enough.
    struct Case {
        const char* szWhat;
        const CFakeGroupTree::Node* pNode;
        QByteArray text;
        int nRootChildren;
        bool bEnabled;
    } cases[] = {
        {"nothing selected", nullptr, QByteArray(), 1, false},
        {"root", &m_tree.m_root, "Groups", 1, false},
        {"device node", &m_tree.m_device, "Device-1", 1, false},
        {"group without devices", &m_tree.m_emptyGroup, "Empty", 1, false},
        {"group with devices", &m_tree.m_groupA, "Plant-A", 1, true},
        {"group, root without children", &m_tree.m_groupA, "Plant-A", 0, false},
        {"group with empty text", &m_tree.m_groupA, QByteArray(), 1, false},
    };
    for (const Case& c : cases) {
        // Set anew for each row, so that the 0 of one row does not reach the next. It must come
        // before FrameAction, whose refresh works out the enabled state.
        m_tree.m_root.nChildren = c.nRootChildren;
        m_tree.Select(c.pNode, c.text);
        QAction* pAction = FrameAction(ID_GROUP_OVERVIEW);
        EXPECT_EQ(pAction->isEnabled(), c.bEnabled) << c.szWhat;
        EXPECT_FALSE(pAction->isChecked()) << c.szWhat;
    }
}

TEST_F(CMainFrameMenusTest, RefreshGroupTreeReachesTheTree)
{
    MakeFrame();
    FrameAction(ID_REFRESH_TREE)->trigger();
    // Exactly 1 also shows that neither creating the frame nor refreshing the command states calls
    // RefreshTree by itself.
    EXPECT_EQ(m_tree.RefreshCount(), 1);
}

} // namespace
