// SPDX-License-Identifier: GPL-3.0-or-later
// The window framework: command routing, document close, frame creation
// failure, the list control and the file filters, on a plain MDI frame with
// the console's command and menu tables.

#include "platform/ui/child_frame.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/file_filter.h"
#include "platform/core/item_roles.h"
#include "platform/ui/list_control.h"
#include "platform/ui/mdi_frame.h"
#include "platform/ui/view.h"
#include "platform/ui/window_arrangement.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "support/scripted_prompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Exercises the window framework from the routing of commands up to real child windows and the
// list control. CRecordingTarget objects write their name into a shared vector when a command
// reaches them, so the routing cases can read off who handled what and in which order.
// CDocumentFrameTest prepares three document templates, and its cases call MakeFrame before they
// open documents; the test views report their OnDestroy calls to a counter in the fixture.
// CListControlTest puts a three-row model behind a shown list control and drives it with method
// calls and synthetic mouse and help events.
class CRecordingTarget final : public CCommandTarget {
public:
    // The log is borrowed and must outlive the target. Several targets write to one log, which is
    // what makes the order between them visible.
    explicit CRecordingTarget(std::vector<std::string>* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name))
    {
    }
    void Handle(int nId)
    {
        MapCommand(nId, [this] { m_pLog->push_back(m_name); });
    }
    void HandleWithState(int nId, bool bEnabled, bool bChecked)
    {
        // Both flags are captured by value, since the update handler runs during a later
        // RouteUpdate, when the parameters are gone.
        MapCommand(
            nId, [this] { m_pLog->push_back(m_name); },
            [bEnabled, bChecked](CCmdUI& cmdUI) {
                cmdUI.Enable(bEnabled);
                cmdUI.SetCheck(bChecked);
            });
    }
    void StateOnly(int nId, bool bEnabled)
    {
        // Registers a state without an action, so a target can decide how a command looks while
        // another one carries it out.
        MapUpdate(nId, [bEnabled](CCmdUI& cmdUI) { cmdUI.Enable(bEnabled); });
    }
    void TextOnly(int nId, QString text)
    {
        // Sets the text and leaves the enabled state alone; UpdateTextReachesTheAction relies on
        // the command still coming out enabled.
        MapUpdate(nId, [text](CCmdUI& cmdUI) { cmdUI.SetText(text); });
    }

private:
    std::vector<std::string>* m_pLog;
    std::string m_name;
};

TEST(CommandRouting, FirstHandlerInTheChainTakesTheCommand)
{
    std::vector<std::string> log;
    CRecordingTarget view(&log, "view"), frame(&log, "frame"), app(&log, "app");
    frame.Handle(1);
    app.Handle(1);
    app.Handle(2);
    // The order of the array is the priority. Command 1 skips view, which has not mapped it, and
    // stops at frame, so app's handler for it stays silent; 2 falls through to app; 3 finds nobody
    // and returns false.
    CCommandTarget* chain[] = {&view, &frame, &app};
    EXPECT_TRUE(RouteCommand(chain, 1));
    EXPECT_TRUE(RouteCommand(chain, 2));
    EXPECT_FALSE(RouteCommand(chain, 3));
    EXPECT_EQ(log, (std::vector<std::string>{"frame", "app"}));
}

TEST(CommandRouting, StateComesFromTheFirstUpdateHandlerElseFromWhetherAnyoneHandlesIt)
{
    std::vector<std::string> log;
    CRecordingTarget view(&log, "view"), frame(&log, "frame");
    view.Handle(1);            // handler only
    frame.StateOnly(1, false); // a later update handler still decides the state
    frame.Handle(2);
    view.HandleWithState(4, true, true);
    frame.StateOnly(4, false);
    CCommandTarget* chain[] = {&view, &frame};
    struct Case {
        int nId;
        bool bEnabled;
    } cases[] = {{1, false}, {2, true}, {3, false}, {4, true}};
    // Command 1 is handled by view but disabled by frame's update handler. Command 2 has just a
    // handler and is enabled, 3 is unknown and disabled, and 4 keeps view's true because frame's
    // false comes later in the chain.
    for (const Case& c : cases) {
        CCmdUI cmdUI(c.nId);
        RouteUpdate(chain, cmdUI);
        EXPECT_EQ(cmdUI.IsEnabled(), c.bEnabled) << c.nId;
    }
    // The check state is an optional, so a command whose handlers never set it can be told from
    // one that is unchecked.
    CCmdUI checked(4);
    RouteUpdate(chain, checked);
    EXPECT_EQ(checked.Checked(), std::optional<bool>(true));
}

TEST(FileFilters, PairsBecomeQtNameFilters)
{
    // Names and patterns alternate between the bars. "Log Files" lacks its pattern, so (*.log) is
    // appended, while "Capture Files (*.cap)" already shows it and gets no second one. Semicolons
    // between patterns become spaces, and a pair with an empty name or no pattern is dropped.
    struct Case {
        const char* szIn;
        QStringList expected;
    } cases[] = {
        {"Capture Files (*.cap)|*.cap|All Files (*.*)|*.*||", {"Capture Files (*.cap)", "All Files (*.*)"}},
        {"Log Files|*.log|", {"Log Files (*.log)"}},
        {"Text|*.txt;*.log|", {"Text (*.txt *.log)"}},
        {"", {}},
        {"Broken|", {}},
        {"|*.cap|", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtNameFilters(QString::fromUtf8(c.szIn)), c.expected) << c.szIn;
}

class CTestDocument final : public CDocument {};

class CTestView final : public QWidget, public CView {
public:
    explicit CTestView(int* pDestroyCount) : m_pDestroyCount(pDestroyCount) {}
    QWidget* GetWidget() override { return this; }
    // Counts through the pointer into the fixture, because the view itself may be deleted by the
    // time the test reads the number.
    void OnDestroy() override { ++*m_pDestroyCount; }

private:
    int* m_pDestroyCount;
};

// The three templates of the console, each with test windows.
class CDocumentFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitResources();
        const char* docStrings[] = {kOverviewDocString, kPortDocString, kDataScopeDocString};
        const int ids[] = {IDR_OVERVIEW, IDR_PORT, IDR_DATASCOPE};
        // The loop index becomes the template's position for OpenTestDocument: 0 is the overview,
        // 1 the port and 2 the data scope.
        for (int i = 0; i < 3; ++i) {
            DocTemplateFactories factories{
                [] { return std::make_unique<CTestDocument>(); },
                [] { return std::make_unique<CMdiChildFrame>(); },
                [this](CDocument&) { return new CTestView(&m_nViewsDestroyed); },
            };
            m_templates.Add(std::make_unique<CDocTemplate>(ids[i], QString::fromUtf8(docStrings[i]), factories));
        }
    }
    void TearDown() override
    {
        // The frame goes first, while the prompter and the templates it was made with still exist.
        m_pFrame.reset();
        // Objects given to deleteLater wait for an event loop, and none runs here. Delivering
        // those events by hand deletes them while the fixture's counter is still there for the
        // views to point at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void MakeFrame()
    {
        m_pFrame = std::make_unique<CMdiFrame>(
            m_prompter, m_templates,
            CMdiFrame::Resources{CommandStrings(), MenuTables(), IDR_MAINFRAME, QString::fromUtf8(kWindowTitle)});
        m_pFrame->show();
    }
    // Takes the position in the template list, not a resource id, and gives null when the document
    // or its frame could not be made.
    CDocument* OpenTestDocument(int nPosition) { return m_templates.At(nPosition)->OpenNewDocument(); }
    // The frame's action of the command, with states refreshed.
    QAction* FrameAction(int nId)
    {
        // The refresh changes this same QAction, so a pointer taken before it shows the new state
        // afterwards.
        QAction* pAction = m_pFrame->Actions().Action(nId);
        m_pFrame->UpdateCommandStates();
        return pAction;
    }

    CScriptedPrompter m_prompter;
    CDocTemplateList m_templates;
    int m_nViewsDestroyed = 0;
    // Declared after the prompter and the templates, so member destruction would also take the
    // frame down before them.
    std::unique_ptr<CMdiFrame> m_pFrame;
};

TEST_F(CDocumentFrameTest, CloseDocumentRunsTheViewsCleanupBeforeItReturns)
{
    MakeFrame();
    CDocument* pDoc = OpenTestDocument(0);
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->GetTitle(), QStringLiteral("Tavimo1"));
    CDocTemplate* pTemplate = m_templates.At(0);
    ASSERT_EQ(pTemplate->Documents().size(), 1u);
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching a dangling pointer.
    QPointer<QObject> pWatch(pDoc);

    pDoc->CloseDocument();
    // Checked before events are delivered: cleanup that waited for the deferred delete would still
    // show 0 here.
    EXPECT_EQ(m_nViewsDestroyed, 1);
    EXPECT_TRUE(pTemplate->Documents().empty());
    EXPECT_TRUE(m_pFrame->MdiArea()->subWindowList().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWatch.isNull());
    // The deferred deletes must not run the view's cleanup a second time.
    EXPECT_EQ(m_nViewsDestroyed, 1);
}

TEST_F(CDocumentFrameTest, ClosingTheChildFrameClosesItsDocument)
{
    MakeFrame();
    CDocument* pDoc = OpenTestDocument(2);
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->GetTitle(), QStringLiteral("DataScope1"));
    // Starts the close from the window instead of the document. The checks after it go through the
    // template's list, as pDoc may no longer be valid.
    m_pFrame->MdiArea()->activeSubWindow()->close();
    EXPECT_EQ(m_nViewsDestroyed, 1);
    EXPECT_TRUE(m_templates.At(2)->Documents().empty());
}

class CRefusingFrame final : public CMdiChildFrame {
public:
    // A false result makes the whole opening fail, so OpenNewDocument returns null and the user
    // gets one message.
    bool OnCreate() override { return false; }
};

TEST_F(CDocumentFrameTest, FrameThatCannotBeMadeOpensNoWindow)
{
    MakeFrame();
    // Swaps just the factories; the template keeps its id, its strings and its position in the
    // list.
    m_templates.At(1)->SetFactories({[] { return std::make_unique<CTestDocument>(); },
                                     [] { return std::make_unique<CRefusingFrame>(); },
                                     [this](CDocument&) { return new CTestView(&m_nViewsDestroyed); }});
    EXPECT_EQ(OpenTestDocument(1), nullptr);
    EXPECT_EQ(m_prompter.TakeMessages(), QStringList{QStringLiteral("Failed to create empty document.")});
    EXPECT_TRUE(m_pFrame->MdiArea()->subWindowList().isEmpty());
}

class CLargeFrame final : public CMdiChildFrame {
public:
    // Deliberately larger than the 420 by 320 main frame of the test, so the window has to be
    // shrunk as well as moved.
    QSize InitialSize() const override { return {720, 420}; }
};

TEST_F(CDocumentFrameTest, ChildWindowsOpenInsideTheVisibleArea)
{
    MakeFrame();
    m_pFrame->resize(420, 320);
    // Waits for the frame to be on screen, since the viewport measured below has its real size
    // only after layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get()));
    m_templates.At(1)->SetFactories({[] { return std::make_unique<CTestDocument>(); },
                                     [] { return std::make_unique<CLargeFrame>(); },
                                     [this](CDocument&) { return new CTestView(&m_nViewsDestroyed); }});
    // Child window geometry is relative to this viewport, so its rect, starting at 0,0, can be
    // compared with it directly.
    const QRect area = m_pFrame->MdiArea()->viewport()->rect();
    // Several, so the area's own cascade would push the later ones further out.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(OpenTestDocument(1), nullptr);
        QMdiSubWindow* pWindow = m_pFrame->MdiArea()->activeSubWindow();
        ASSERT_NE(pWindow, nullptr);
        EXPECT_TRUE(area.contains(pWindow->geometry()))
            << i << ": " << pWindow->geometry().x() << "," << pWindow->geometry().y() << " " << pWindow->width() << "x"
            << pWindow->height();
    }
}

TEST(WindowFit, RectIsMovedAndShrunkIntoTheArea)
{
    struct Case {
        QRect rect;
        QSize minSize;
        QRect expected;
    };
    // The area is 400 by 300. In the second case 350 + 100 passes 400 and 250 + 80 passes 300, so
    // the corner moves back to 300,220 with the size kept. In the last one the minimum of 500 by
    // 350 wins over the area, and the rect is pinned to 0,0.
    const Case cases[] = {
        {{10, 10, 100, 80}, {50, 50}, {10, 10, 100, 80}},     // already inside
        {{350, 250, 100, 80}, {50, 50}, {300, 220, 100, 80}}, // hangs over the far edges
        {{-20, -5, 100, 80}, {50, 50}, {0, 0, 100, 80}},      // above and left of the area
        {{40, 30, 720, 420}, {50, 50}, {0, 0, 400, 300}},     // larger than the area
        {{40, 30, 720, 420}, {500, 350}, {0, 0, 500, 350}},   // cannot shrink enough: the title stays in
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitRectInArea(c.rect, {400, 300}, c.minSize), c.expected)
            << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x" << c.rect.height();
}

TEST_F(CDocumentFrameTest, UpdateTextReachesTheAction)
{
    MakeFrame();
    std::vector<std::string> log;
    CRecordingTarget app(&log, "app");
    app.TextOnly(ID_APP_ABOUT, QStringLiteral("&About it"));
    // Before an application target is set, the action shows the text of the resource tables. The
    // target is added afterwards so that the same action can be seen to change.
    EXPECT_EQ(FrameAction(ID_APP_ABOUT)->text(), QStringLiteral("&About Sendaric..."));
    m_pFrame->SetApplicationTarget(&app);
    QAction* pAbout = FrameAction(ID_APP_ABOUT);
    EXPECT_TRUE(pAbout->isEnabled());
    EXPECT_EQ(pAbout->text(), QStringLiteral("&About it"));
}

class CToolbarFrame final : public CMdiChildFrame {
public:
    bool OnCreate() override
    {
        // Made without a parent; addToolBar hands it to the inner window, and m_pBar is just a way
        // for the test to reach it.
        m_pBar = new QToolBar;
        Actions().FillToolBar(*m_pBar, *FindToolbar(IDR_PORT), QSize(32, 32));
        InnerWindow()->addToolBar(Qt::LeftToolBarArea, m_pBar);
        return true;
    }
    QToolBar* m_pBar = nullptr;
};

class CCommandView final : public QWidget, public CView {
public:
    CCommandView()
    {
        // The update handler reads m_bSelected when it runs, so flipping the flag shows nowhere
        // until the next UpdateCommandStates.
        MapCommand(
            ID_RESET_COUNT, [this] { ++m_nResets; }, [this](CCmdUI& cmdUI) { cmdUI.Enable(m_bSelected); });
    }
    QWidget* GetWidget() override { return this; }
    bool m_bSelected = false;
    int m_nResets = 0;
};

TEST_F(CDocumentFrameTest, ChildToolbarsFollowTheirOwnViewAndTheMenuFollowsTheActiveOne)
{
    MakeFrame();
    m_templates.At(1)->SetFactories({[] { return std::make_unique<CTestDocument>(); },
                                     [] { return std::make_unique<CToolbarFrame>(); },
                                     [](CDocument&) { return new CCommandView; }});
    CDocument* pFirst = OpenTestDocument(1);
    // Opened last, so this window is the active one and the first stays in the background for the
    // rest of the case.
    CDocument* pSecond = OpenTestDocument(1);
    ASSERT_TRUE(pFirst && pSecond);
    // These casts are sound because the factories set above make exactly these view and frame
    // types.
    auto* pFirstView = static_cast<CCommandView*>(pFirst->FirstView());
    auto* pSecondView = static_cast<CCommandView*>(pSecond->FirstView());
    auto* pFirstFrame = static_cast<CToolbarFrame*>(pFirstView->GetParentFrame());
    auto* pSecondFrame = static_cast<CToolbarFrame*>(pSecondView->GetParentFrame());

    // Command ids in button order, with 0 standing for a separator.
    const std::vector<int> expected = {32814, 32815, 0, 61216, 61217, 61218, 0, 32820};
    const QList<QAction*> buttons = pFirstFrame->m_pBar->actions();
    ASSERT_EQ(buttons.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i])
            EXPECT_EQ(pFirstFrame->Actions().IdOf(buttons[qsizetype(i)]), expected[i]) << i;
        else
            EXPECT_TRUE(buttons[qsizetype(i)]->isSeparator()) << i;
    }

    pFirstView->m_bSelected = true;
    m_pFrame->UpdateCommandStates();
    // A child frame routes its own actions to its own view. The first window is enabled by its
    // selection although it is not active, and the second stays disabled although it is.
    EXPECT_TRUE(pFirstFrame->Actions().Action(ID_RESET_COUNT)->isEnabled());
    EXPECT_FALSE(pSecondFrame->Actions().Action(ID_RESET_COUNT)->isEnabled());
    pFirstFrame->Actions().Action(ID_RESET_COUNT)->trigger();
    EXPECT_EQ(pFirstView->m_nResets, 1);

    // The second window is active: the menu's command goes to its view.
    EXPECT_FALSE(FrameAction(ID_RESET_COUNT)->isEnabled());
    pSecondView->m_bSelected = true;
    // FrameAction refreshes the states before the trigger. That is needed because a disabled
    // QAction ignores trigger, and this one was disabled until the second view got its selection.
    FrameAction(ID_RESET_COUNT)->trigger();
    EXPECT_EQ(pSecondView->m_nResets, 1);
    EXPECT_EQ(pFirstView->m_nResets, 1);
}

class CListControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitResources();
        m_model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("MAC")});
        // Gives dev0 to dev2 with addresses ending in 00, 01 and 02 and image indexes 0, 1, 0. The
        // cases below rely on these values and on the row order.
        for (int i = 0; i < 3; ++i)
            AddRow(i, QStringLiteral("dev%1").arg(i),
                   QStringLiteral("00-11-22-33-44-%1").arg(i, 2, 10, QLatin1Char('0')), i % 2);
        m_list.SetModel(&m_model);
        m_list.SetImageLists(CImageList(QSize(32, 32), DeviceImages()), CImageList(QSize(16, 16), DeviceImages()));
        m_list.resize(400, 300);
        m_list.show();
        // The cases use cell rectangles and mouse positions, which mean something only once the
        // control is laid out on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }
    void AddRow(int nRow, const QString& name, const QString& mac, int nImage)
    {
        auto* pName = new QStandardItem(name);
        // The image is stored as a plain index on the first column; the list control turns it into
        // an icon from its image lists. The model takes ownership of both items on insertion.
        pName->setData(nImage, kImageIndexRole);
        m_model.insertRow(nRow, {pName, new QStandardItem(mac)});
    }
    // Declared before the list, so it is destroyed after the control that uses it.
    QStandardItemModel m_model;
    CListControl m_list;
};

TEST_F(CListControlTest, RowsOfTheModelShowWithTextsAndImagesInBothModes)
{
    EXPECT_EQ(m_list.ColumnHeading(1), QStringLiteral("MAC"));
    m_list.SetColumnWidth(1, 120);
    EXPECT_EQ(m_list.ColumnWidth(1), 120);
    // Inserted above the others after the model was attached, so dev0 moves to row 1 and the
    // control has to follow without being told.
    AddRow(0, QStringLiteral("first"), QString(), 1);
    EXPECT_EQ(m_list.GetItemText(1, 0), QStringLiteral("dev0"));
    EXPECT_EQ(m_list.GetItemImage(0), 1);
    auto* pReport = static_cast<QTreeView*>(m_list.ItemView());
    // The source item holds no icon, just an index, so a decoration here comes from the control
    // itself.
    EXPECT_FALSE(pReport->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    m_list.SetViewMode(CListControl::ViewMode::Icon);
    EXPECT_EQ(m_list.GetItemCount(), 4);
    EXPECT_EQ(m_list.GetItemText(2, 1), QStringLiteral("00-11-22-33-44-01"));
    // Rows and columns outside the model give -1 for an image and an empty string for a text.
    EXPECT_EQ(m_list.GetItemImage(9), -1);
    EXPECT_EQ(m_list.GetItemText(9, 0), QString());
    EXPECT_EQ(m_list.GetItemText(0, 7), QString());
}

TEST_F(CListControlTest, FindByColumnTextIsExactAndFollowsRemovedRows)
{
    EXPECT_EQ(m_list.FindItemByText(1, QStringLiteral("00-11-22-33-44-02")), 2);
    // One digit short of the stored addresses: a prefix match would return row 0.
    EXPECT_EQ(m_list.FindItemByText(1, QStringLiteral("00-11-22-33-44-0")), -1);
    // The last argument is the row to start from. The address sits in row 0, so a search from row
    // 1 misses it and does not wrap round.
    EXPECT_EQ(m_list.FindItemByText(1, QStringLiteral("00-11-22-33-44-00"), 1), -1);
    m_model.removeRow(0);
    EXPECT_EQ(m_list.FindItemByText(1, QStringLiteral("00-11-22-33-44-02")), 1);
    m_model.removeRows(0, m_model.rowCount());
    EXPECT_EQ(m_list.GetItemCount(), 0);
}

TEST_F(CListControlTest, ColumnsFitTheirHeadingAndSampleAndGrowWithTheFont)
{
    m_list.FitColumnWidth(0, 30, QStringLiteral("x"));
    const int nSmall = m_list.ColumnWidth(0);
    EXPECT_GE(nSmall, 30);
    m_list.FitColumnWidth(1, 30, QStringLiteral("00-90-e8-12-34-56"));
    // Strictly wider than the bare text, because a cell also needs some margin or the sample would
    // be clipped.
    EXPECT_GT(m_list.ColumnWidth(1), m_list.fontMetrics().horizontalAdvance(QStringLiteral("00-90-e8-12-34-56")));
    QFont big = m_list.font();
    big.setPointSize(big.pointSize() * 3);
    // Set on the inner view and not on the control, so the column grows only if fitting measures
    // with the view's font.
    m_list.ItemView()->setFont(big);
    m_list.FitColumnWidth(0, 30, QStringLiteral("x"));
    EXPECT_GT(m_list.ColumnWidth(0), 30 * 2);
}

TEST_F(CListControlTest, ClippedTextShowsInFullAsTooltipAndFittingTextShowsNone)
{
    const QString longName = QStringLiteral("DS-Plant-Line-07-North-Building");
    AddRow(0, longName, QStringLiteral("00"), 0);
    m_list.SetColumnWidth(0, 60);
    m_list.SetColumnWidth(1, 200);
    auto* pReport = static_cast<QTreeView*>(m_list.ItemView());
    const auto toolTipAt = [&](int nRow, int nColumn) {
        // A tip left from the previous call would be read as the answer to this one. Hiding is
        // delayed by Qt, hence the wait that follows.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        const QRect cell = pReport->visualRect(pReport->model()->index(nRow, nColumn));
        // Sent straight to the viewport, so the tip does not depend on a real pointer hovering.
        // The cell rectangle is already in viewport coordinates.
        QHelpEvent help(QEvent::ToolTip, cell.center(), pReport->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(pReport->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(toolTipAt(0, 0), longName);
    EXPECT_EQ(toolTipAt(0, 1), QString());
    // The same name now fits, which shows that the tip depends on clipping and not on the text.
    m_list.SetColumnWidth(0, 600);
    EXPECT_EQ(toolTipAt(0, 0), QString());
}

TEST_F(CListControlTest, HeadingClickSortsOnlyOnceAsked)
{
    m_list.SetColumnWidth(0, 150);
    AddRow(3, QStringLiteral("aaa"), QStringLiteral("00"), 0);
    m_list.EnableHeaderSorting();
    // Enabling sorting leaves the rows alone; "aaa" is still last although it sorts before "dev0".
    EXPECT_EQ(m_list.GetItemText(3, 0), QStringLiteral("aaa"));
    QHeaderView* pHeader = m_list.Header();
    // Clicks 20 pixels into a 150 pixel heading, well away from the edges where a press would
    // start a column resize.
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {},
                      QPoint(pHeader->sectionViewportPosition(0) + 20, pHeader->height() / 2));
    EXPECT_EQ(m_list.GetItemText(0, 0), QStringLiteral("aaa"));
}

TEST_F(CListControlTest, SelectionChangesAreReportedDeselectionFirst)
{
    m_list.SetSingleSelection(true);
    QSignalSpy spy(&m_list, &CListControl::ItemChanged);
    QTest::mouseClick(static_cast<QTreeView*>(m_list.ItemView())->viewport(), Qt::LeftButton, {},
                      m_list.ItemRect(0).center());
    // Nothing was selected before the click, so there is one signal and no deselection. Its
    // arguments are the row and whether it is now selected.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 0);
    EXPECT_TRUE(spy[0][1].toBool());
    spy.clear();
    m_list.SetItemSelected(0, false);
    m_list.SetItemSelected(2, true);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), 0);
    EXPECT_FALSE(spy[0][1].toBool());
    EXPECT_EQ(spy[1][0].toInt(), 2);
    EXPECT_TRUE(spy[1][1].toBool());
    EXPECT_EQ(m_list.GetSelectedItem(), 2);
}

TEST_F(CListControlTest, DoubleClickNamesTheItemOrMinusOneOnEmptySpace)
{
    QSignalSpy spy(&m_list, &CListControl::ItemDoubleClicked);
    QWidget* pViewport = static_cast<QTreeView*>(m_list.ItemView())->viewport();
    QTest::mouseDClick(pViewport, Qt::LeftButton, {}, m_list.ItemRect(1).center());
    // Near the bottom of the viewport, below the three rows.
    QTest::mouseDClick(pViewport, Qt::LeftButton, {}, QPoint(10, pViewport->height() - 5));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_EQ(spy[1][0].toInt(), -1);
}

} // namespace
