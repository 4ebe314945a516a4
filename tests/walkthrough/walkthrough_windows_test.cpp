// SPDX-License-Identifier: GPL-3.0-or-later
// A user's first session: devices report, the tree fills by group, a group
// overview, a device's port window with live counters and its settings, the
// DataScope of a port, a capture saved and opened again.

#include "console_walkthrough.h"

#include "datascope/data_scope_view.h"
#include "datascope/scope_stats_panel.h"
#include "datascope/scope_find_bar.h"
#include "overview/group_tree_dlg.h"
#include "overview/overview_view.h"
#include "platform/ui/command_actions.h"
#include "platform/ui/list_control.h"
#include "port/sendaric.h"
#include "res/command_ids.h"
#include "shell/main_frame.h"
#include "support/event_wait.h"

#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QSet>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

// Takes one simulated fleet through a single long test in which each stage builds on the windows
// and selections left by the one before. The group selected in the tree decides the overview, the
// row double-clicked there decides the port window, and the row clicked in that window decides the
// port of the DataScope, whose timeline is then captured, saved and replayed. Device data arrives
// in its own time, so steps that depend on it poll with WaitUntil, while command states are read
// right after their trigger. The names, addresses and port settings expected further down come
// from this table.
const std::vector<SimDeviceSpec> kPlantFleet{
    {"02-54-10-00-00-01",
     "Press-1",
     "Plant-A",
     "Hall-3",
     "10.1.0.5",
     {"Feeder, RS232, active, 10.200.1.1:4001, 115200, 8N1", "Meter, RS485, telnet, 10.200.1.2:4002, 9600, 7E1"}},
    {"02-54-10-00-00-02", "Press-2", "Plant-A", "Hall-4", "10.1.0.6", {"Scale, RS422, passive, 0.0.0.0:0, 38400, 8N1"}},
    {"02-54-10-00-00-03", "Gate-1", "Office", "Lobby", "10.2.0.7", {"Reader, RS232, TTY, 0.0.0.0:0, 19200, 8N2"}},
};

// The view's client area as its paint draws it.
QImage Render(CDataScopeView& view)
{
    // render() paints immediately, without waiting for a paint event, so the picture shows the
    // state at the time of the call. RGB32 carries no transparency, and two pictures therefore
    // compare by colour alone.
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&image);
    return image;
}

// Looks at every second pixel in both directions, so an area of 400 by 300 costs 30000 lookups and
// not 120000. A detail on odd coordinates can be missed: the result is a lower bound, good for
// comparing two pictures of the same view but not as an exact count. An empty image gives 0.
int ColourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

std::string Text(const QByteArray& bytes)
{
    // The length is kept, so zero bytes in the traffic survive the conversion, and the gmock
    // matchers can print both sides when they disagree.
    return bytes.toStdString();
}

} // namespace

// ASSERT guards what later steps depend on, such as a window pointer or a row index, because going
// on would use something that is not there. EXPECT is for findings that leave the rest of the
// session usable.
TEST_F(CWalkthroughTest, GroupsOverviewPortWindowDataScopeAndCapture)
{
    StartFleet(QStringLiteral("plant"), kPlantFleet, {QStringLiteral("--status-interval"), QStringLiteral("200")});

    // The tree fills by group.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Waits for both groups together: the devices report one by one, and a comparison
            // after the first arrival would see a half-filled tree.
            return ChildTexts(GroupNode(QStringLiteral("Plant-A"))).size() == 2
                   && ChildTexts(GroupNode(QStringLiteral("Office"))).size() == 1;
        },
        15000));
    QTreeWidgetItem* pRoot = Tree().TreeControl()->topLevelItem(0);
    EXPECT_EQ(pRoot->text(0), QStringLiteral("Groups"));
    // The order of arrival is not fixed, so groups and devices with siblings are compared without
    // regard to order.
    EXPECT_THAT(ChildTexts(pRoot), UnorderedElementsAre("Plant-A", "Office"));
    EXPECT_THAT(ChildTexts(GroupNode(QStringLiteral("Plant-A"))), UnorderedElementsAre("Press-1", "Press-2"));
    EXPECT_THAT(ChildTexts(GroupNode(QStringLiteral("Office"))), ElementsAre("Gate-1"));

    // Group Overview lists the selected group.
    CCommandActions& frameActions = Frame().Actions();
    // The overview command acts on the selected tree node, so the selection has to come first. The
    // command is enabled but unchecked until the group's overview is open.
    SelectNode(GroupNode(QStringLiteral("Plant-A")));
    EXPECT_TRUE(StateOf(frameActions, ID_GROUP_OVERVIEW).bEnabled);
    EXPECT_FALSE(StateOf(frameActions, ID_GROUP_OVERVIEW).bChecked);
    ASSERT_TRUE(Trigger(frameActions, ID_GROUP_OVERVIEW));
    CTavimoorNMSView* pOverview = OverviewOf(QStringLiteral("Plant-A"));
    ASSERT_NE(pOverview, nullptr);
    EXPECT_TRUE(StateOf(frameActions, ID_GROUP_OVERVIEW).bChecked);
    ASSERT_EQ(pOverview->GetItemCount(), 2);
    // The row is looked up by name since its position is not assumed; a negative result means not
    // found. The same index is used for the double click below.
    const int nPressRow = pOverview->FindItemByText(0, QStringLiteral("Press-1"));
    ASSERT_GE(nPressRow, 0);
    const QStringList pressRow = RowTexts(*pOverview, nPressRow);
    EXPECT_EQ(pressRow.mid(0, 4), (QStringList{"Press-1", "Hall-3", "10.1.0.5", "02-54-10-00-00-01"}));
    // This cell can still be empty when the row appears, so it gets time to fill, and no
    // particular text is demanded.
    EXPECT_TRUE(WaitUntil([&] { return !pOverview->GetItemText(nPressRow, 6).isEmpty(); }));
    Tree().TreeControl()->expandAll();
    Sight(QStringLiteral("main-window"));

    // A double click opens the device's port window with live counters.
    DoubleClickRow(*pOverview, nPressRow);
    const QString strPortTitle = QStringLiteral("Press-1-10.1.0.5");
    ASSERT_TRUE(WaitUntil([&] { return PortViewTitled(strPortTitle) != nullptr; }));
    CSendaric* pPort = PortViewTitled(strPortTitle);
    EXPECT_EQ(Frame().CurrentMenuId(), IDR_PORT);
    CListControl& stats = pPort->StatisticsList();
    ASSERT_EQ(stats.GetItemCount(), 2);
    EXPECT_EQ(stats.GetItemText(0, 0), QStringLiteral("P1"));
    EXPECT_EQ(stats.GetItemText(1, 0), QStringLiteral("P2"));
    // Two waits in a row: the first sees the counter leave zero, the second sees it pass the value
    // noted in between, which shows that updates keep coming. An empty cell converts to 0 and
    // simply keeps the first wait going.
    ASSERT_TRUE(WaitUntil([&] { return stats.GetItemText(0, 1).toLongLong() > 0; }));
    const qlonglong nFirstTx = stats.GetItemText(0, 1).toLongLong();
    EXPECT_TRUE(WaitUntil([&] { return stats.GetItemText(0, 1).toLongLong() > nFirstTx; }));
    // Every demon reported started: the green lamp.
    EXPECT_TRUE(WaitUntil([&] { return stats.GetItemImage(0) == 2 && stats.GetItemImage(1) == 2; }));
    CCommandActions& portActions = ActionsOf(*pPort);
    EXPECT_TRUE(StateOf(portActions, ID_PORT_STATISTICS).bChecked);
    // No port row has been selected yet, and the DataScope needs one. The click in the Settings
    // list further down provides it.
    EXPECT_FALSE(StateOf(portActions, ID_PORT_DATASCOPE).bEnabled);
    Sight(QStringLiteral("port-statistics"));

    // The Settings list shows the configuration the device reported.
    ASSERT_TRUE(Trigger(portActions, ID_PORT_SETTINGS));
    CListControl& settings = pPort->SettingsList();
    EXPECT_TRUE(settings.isVisible());
    EXPECT_FALSE(stats.isVisible());
    EXPECT_TRUE(StateOf(portActions, ID_PORT_SETTINGS).bChecked);
    EXPECT_EQ(RowTexts(settings, 0),
              (QStringList{"P1", "Feeder", "RS232", "active", "10.200.1.1 : 4001", "115200", "8bit", "None", "1bit"}));
    EXPECT_EQ(RowTexts(settings, 1),
              (QStringList{"P2", "Meter", "RS485", "telnet", "10.200.1.2 : 4002", "9600", "7bit", "Even", "1bit"}));
    ClickRow(settings, 0);
    // Rows count from 0 and ports from 1. This selection is shared by both lists' commands and
    // ends up as "Port: 1" in the scope title.
    EXPECT_EQ(pPort->SelectedPort(), 1);
    Sight(QStringLiteral("port-settings"));

    // The DataScope of the selected port shows its traffic.
    ASSERT_TRUE(Trigger(portActions, ID_PORT_DATASCOPE));
    const QString strScopeTitle = QStringLiteral("Data Scope-Press-1(10.1.0.5) Port: 1");
    CDataScopeView* pScope = ScopeViewTitled(strScopeTitle);
    ASSERT_NE(pScope, nullptr);
    CCommandActions& scopeActions = ActionsOf(*pScope);
    EXPECT_TRUE(StateOf(scopeActions, ID_SCOPE_START).bEnabled);
    EXPECT_FALSE(StateOf(scopeActions, ID_SCOPE_START).bChecked);
    // The device asks "READ nnnn\r" and its peer answers "OK nnnn\r".
    const QRegularExpression kAnswer(QStringLiteral("^OK \\d{4}\r"));
    // Taken before the scope starts, as the measure of an empty view. Both the live picture and
    // the replayed one at the end must show more colours than this.
    const int nBlankColours = ColourCount(Render(*pScope));
    ASSERT_TRUE(Trigger(scopeActions, ID_SCOPE_START));
    // Tx is checked from its very first request, while Rx may begin with an answer of any number.
    // fromLatin1 maps each byte to one character, so the expression sees the bytes unchanged.
    ASSERT_TRUE(WaitUntil([&] {
        return TimelineBytes(*pScope, true).startsWith("READ 0001\r")
               && kAnswer.match(QString::fromLatin1(TimelineBytes(*pScope, false))).hasMatch();
    }));
    EXPECT_TRUE(StateOf(scopeActions, ID_SCOPE_START).bChecked);
    const QImage textPicture = Render(*pScope);
    EXPECT_GT(ColourCount(textPicture), nBlankColours);
    Sight(QStringLiteral("datascope-text"));
    ASSERT_TRUE(Trigger(scopeActions, ID_SCOPE_HEX));
    EXPECT_TRUE(StateOf(scopeActions, ID_SCOPE_HEX).bChecked);
    EXPECT_NE(Render(*pScope), textPicture);
    Sight(QStringLiteral("datascope-hex"));

    // Back in text, with the time column: a find of an answer, and the time
    // tooltip of that answer's first byte.
    ASSERT_TRUE(Trigger(scopeActions, ID_SCOPE_HEX));
    ASSERT_TRUE(Trigger(scopeActions, ID_SCOPE_TIME));
    ASSERT_TRUE(Trigger(scopeActions, ID_EDIT_FIND));
    ASSERT_NE(pScope->FindBar(), nullptr);
    pScope->FindBar()->Edit()->setText(QStringLiteral("OK"));
    // Return starts the search, and its result is read from the view's selection. "OK" occurs in
    // the answers and not in the requests, which is why the match has to be on the Rx side.
    QTest::keyClick(pScope->FindBar()->Edit(), Qt::Key_Return);
    const TimelineMatch match = pScope->Selection().Match();
    ASSERT_TRUE(match.bFound);
    EXPECT_EQ(match.direction, ScopeDirection::Rx);
    // Gives pending events a chance to run, so that the scroll position read below is the one
    // after the find.
    PumpEvents(50);
    const ScopeMetrics& metrics = pScope->Metrics();
    const int nPerRow = CellsPerRow(metrics, pScope->viewport()->width());
    // Turns the timeline position of the match into a point in the viewport. With 64 cells per
    // row, position 70 is column 6 of row pair 1. Adding one nRowHeight steps from the Tx row down
    // to the Rx row of the pair, the halves aim at the middle of the cell, and the scroll value is
    // subtracted because viewport coordinates start at the visible top.
    const QPoint answer(metrics.nX0 + (match.nFirst % nPerRow) * metrics.nCellWidth + metrics.nCellWidth / 2,
                        (match.nFirst / nPerRow) * metrics.nPairHeight + metrics.nRowHeight + metrics.nRowHeight / 2
                            - pScope->verticalScrollBar()->value());
    const QString strTip = pScope->ToolTipTextAt(answer);
    EXPECT_TRUE(strTip.contains(QStringLiteral("after the last Tx record"))) << strTip.toStdString();
    // No mouse hovers over the view in a test, so the tip is put up by hand for the picture.
    // showText expects screen coordinates, hence mapToGlobal.
    QToolTip::showText(pScope->viewport()->mapToGlobal(answer), strTip, pScope->viewport());
    Sight(QStringLiteral("datascope-find-time"));
    QToolTip::hideText();
    QTest::keyClick(pScope->FindBar()->Edit(), Qt::Key_Escape);
    // The command toggles: this second trigger takes the time column away again.
    ASSERT_TRUE(Trigger(scopeActions, ID_SCOPE_TIME));

    // The Statistics panel counts the answers and draws their histogram.
    ASSERT_TRUE(Trigger(scopeActions, ID_SCOPE_STATISTICS));
    ASSERT_NE(pScope->StatisticsPanel(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return pScope->StatisticsPanel()->Stats().nAnswers >= 4; }));
    Sight(QStringLiteral("datascope-statistics"));
    ASSERT_TRUE(Trigger(scopeActions, ID_SCOPE_STATISTICS));

    // Cap Start / Cap Stop saves what came in between.
    EXPECT_FALSE(StateOf(scopeActions, ID_CAPTURE_STOP).bEnabled);
    ASSERT_TRUE(Trigger(scopeActions, ID_CAPTURE_START));
    EXPECT_TRUE(StateOf(scopeActions, ID_CAPTURE_START).bChecked);
    EXPECT_TRUE(StateOf(scopeActions, ID_CAPTURE_STOP).bEnabled);
    // Noted after the capture has started, so the more than 20 Tx positions awaited next fall
    // inside the recording. The replay check for at least 20 Tx bytes rests on this.
    const int nTxAtStart = pScope->Timeline().TxIndex();
    ASSERT_TRUE(WaitUntil([&] { return pScope->Timeline().TxIndex() > nTxAtStart + 20; }));
    const QString strCapture = FolderPath(QStringLiteral("files/press-1.cap"));
    // The answer is queued before the trigger, because the save dialog is asked for while the stop
    // command runs.
    m_prompter.AnswerSave(strCapture);
    ASSERT_TRUE(Trigger(scopeActions, ID_CAPTURE_STOP));
    // Stopping the capture does not stop the scope, so the live bytes are copied here, with all
    // that was captured already in them.
    const QByteArray liveTx = TimelineBytes(*pScope, true);
    const QByteArray liveRx = TimelineBytes(*pScope, false);
    EXPECT_FALSE(StateOf(scopeActions, ID_CAPTURE_STOP).bEnabled);
    EXPECT_FALSE(StateOf(scopeActions, ID_CAPTURE_START).bChecked);
    // The save dialog starts in the "Default File Path" folder.
    EXPECT_TRUE(m_prompter.FileRequests().back().strInitialFolder.startsWith(FolderPath(QStringLiteral("files"))));
    EXPECT_GT(QFileInfo(strCapture).size(), 37);
    // A capture is recorded into a temporary file; once it is saved, that file must be gone.
    EXPECT_FALSE(QFileInfo::exists(pScope->Capture().TempPath()));

    // File "Open" replays the capture into a window bound to no device.
    m_prompter.AnswerOpen(strCapture);
    ASSERT_TRUE(Trigger(frameActions, ID_FILE_OPEN_CAPTURE));
    // A replay window carries the path of its file as title, so the same string finds it.
    CDataScopeView* pReplay = ScopeViewTitled(strCapture);
    ASSERT_NE(pReplay, nullptr);
    EXPECT_EQ(pReplay->GetDevice(), DeviceKey{});
    // The capture holds what came between Cap Start and Cap Stop.
    const QByteArray replayTx = TimelineBytes(*pReplay, true);
    const QByteArray replayRx = TimelineBytes(*pReplay, false);
    EXPECT_GE(replayTx.size(), 20);
    EXPECT_FALSE(replayRx.isEmpty());
    // The live timeline also holds what came before Cap Start, so the capture must appear in it as
    // one unbroken stretch and need not be equal to it.
    EXPECT_THAT(Text(liveTx), HasSubstr(Text(replayTx)));
    EXPECT_THAT(Text(liveRx), HasSubstr(Text(replayRx)));
    CCommandActions& replayActions = ActionsOf(*pReplay);
    // With no device behind the window there is nothing to start, stop or record, while display
    // commands such as hex stay usable.
    for (int nId : {ID_SCOPE_START, ID_SCOPE_STOP, ID_CAPTURE_START, ID_CAPTURE_STOP})
        EXPECT_FALSE(StateOf(replayActions, nId).bEnabled) << nId;
    EXPECT_TRUE(StateOf(replayActions, ID_SCOPE_HEX).bEnabled);
    EXPECT_GT(ColourCount(Render(*pReplay)), nBlankColours);
    EXPECT_EQ(OpenDocumentCount(2), 2);
}
