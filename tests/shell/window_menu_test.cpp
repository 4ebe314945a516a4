// SPDX-License-Identifier: GPL-3.0-or-later
// The Window menu's list of open windows and Cascade, the menu keys, and the
// status bar after a menu closes.

#include "shell_fixture.h"

#include "platform/ui/window_arrangement.h"
#include "res/command_ids.h"
#include "support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

namespace {

TEST(WindowArrangement, CascadeSteps)
{
    struct Case {
        const char* szWhat;
        int nCount;
        QSize area;
        std::vector<QRect> expected;
    };
    const QSize minSize(100, 80);
    const Case cases[] = {
        {"none", 0, {400, 300}, {}},
        {"one fills the area", 1, {400, 300}, {{0, 0, 400, 300}}},
        {"three step down", 3, {400, 300}, {{0, 0, 360, 260}, {20, 20, 360, 260}, {40, 40, 360, 260}}},
        // Twenty would shrink below the minimum: the minimum holds and the
        // cascade starts again where the area ends.
        {"many keep the minimum",
         8,
         {160, 140},
         {{0, 0, 100, 80},
          {20, 20, 100, 80},
          {40, 40, 100, 80},
          {60, 60, 100, 80},
          {0, 0, 100, 80},
          {20, 20, 100, 80},
          {40, 40, 100, 80},
          {60, 60, 100, 80}}},
        // Windows larger than the area still step, none hidden under another,
        // while their corners stay in the area.
        {"area smaller than the minimum", 3, {50, 40}, {{0, 0, 100, 80}, {20, 20, 100, 80}, {0, 0, 100, 80}}},
        {"area just smaller than the windows",
         4,
         {90, 70},
         {{0, 0, 100, 80}, {20, 20, 100, 80}, {40, 40, 100, 80}, {60, 60, 100, 80}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CascadeRects(c.nCount, c.area, 20, minSize), c.expected) << c.szWhat;
}

TEST(WindowArrangement, ListTextsNumberTheFirstNine)
{
    EXPECT_EQ(WindowListText(0, QStringLiteral("Plant-A")), QStringLiteral("&1 Plant-A"));
    EXPECT_EQ(WindowListText(8, QStringLiteral("Dev1-10.0.0.7")), QStringLiteral("&9 Dev1-10.0.0.7"));
    EXPECT_EQ(WindowListText(9, QStringLiteral("Tenth")), QStringLiteral("Tenth"));
    EXPECT_EQ(WindowListText(1, QStringLiteral("R&D")), QStringLiteral("&2 R&&D"));
    // Control characters show as escapes: a tab would make a fake shortcut column.
    EXPECT_EQ(WindowListText(2, QStringLiteral("A\tCtrl+Q\nB\x1b")), QStringLiteral("&3 A\\tCtrl+Q\\nB\\x1b"));
}

class CWindowMenuTest : public CShellFixture {
protected:
    void SetUp() override
    {
        CShellFixture::SetUp();
        m_hooks.openCaptureFile = [this](CMainFrame&) { ++m_nCaptureOpens; };
        MakeFrame();
        m_pFrame->resize(800, 600);
        m_pFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
    }
    CDocument* Open(int nPosition, const QString& title)
    {
        CDocument* pDoc = OpenTestDocument(nPosition);
        if (pDoc)
            pDoc->SetTitle(title);
        return pDoc;
    }
    QMenu* Popup(const char* szTitle)
    {
        for (QAction* pPopup : m_pFrame->menuBar()->actions()) {
            if (pPopup->text() == QString::fromLatin1(szTitle))
                return pPopup->menu();
        }
        return nullptr;
    }
    // The entries below the commands, as the menu shows them when it opens.
    std::vector<std::pair<QString, bool>> WindowList()
    {
        std::vector<std::pair<QString, bool>> entries;
        QMenu* pMenu = Popup("&Window");
        if (!pMenu)
            return entries;
        pMenu->popup(QPoint(0, 0));
        for (QAction* pAction : pMenu->actions()) {
            if (pAction->property("windowList").toBool() && !pAction->isSeparator())
                entries.emplace_back(pAction->text(), pAction->isChecked());
        }
        pMenu->hide();
        return entries;
    }
    QAction* WindowListAction(int nNumber)
    {
        QMenu* pMenu = Popup("&Window");
        return pMenu ? pMenu->findChild<QAction*>(QStringLiteral("windowListItem%1").arg(nNumber)) : nullptr;
    }

    int m_nCaptureOpens = 0;
};

// The event list is a window of its own beside the MDI area: the Window
// menu lists it, and the frame's keys work in it.
TEST_F(CWindowMenuTest, DeviceEventsIsListedAndTheFrameKeysWorkThere)
{
    Open(0, QStringLiteral("Plant-A"));
    m_pFrame->OpenDeviceEvents();
    QWidget* pEvents = m_pFrame->DeviceEventsWindow();
    ASSERT_NE(pEvents, nullptr);
    using List = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(WindowList(), (List{{QStringLiteral("&1 Plant-A"), true}, {QStringLiteral("&2 Device Events"), false}}));
    pEvents->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pEvents));
    QTest::keyClick(pEvents, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_nCaptureOpens, 1);
    pEvents->hide();
    EXPECT_EQ(WindowList().size(), 1u) << "a hidden window is not listed";
}

TEST_F(CWindowMenuTest, ListsTheOpenWindowsWithTheActiveOneChecked)
{
    Open(0, QStringLiteral("Plant-A"));
    Open(1, QStringLiteral("Dev1-10.0.0.7"));
    CDocument* pScope = Open(2, QStringLiteral("Data Scope-Dev1(10.0.0.7) Port: 1"));
    using List = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(WindowList(), (List{{QStringLiteral("&1 Plant-A"), false},
                                  {QStringLiteral("&2 Dev1-10.0.0.7"), false},
                                  {QStringLiteral("&3 Data Scope-Dev1(10.0.0.7) Port: 1"), true}}));

    // Choosing an entry brings that window forward.
    QAction* pFirst = WindowListAction(1);
    ASSERT_NE(pFirst, nullptr);
    pFirst->trigger();
    EXPECT_EQ(m_pFrame->MdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("Plant-A"));
    EXPECT_EQ(WindowList()[0].second, true);

    // A closed window leaves the list; the menu's commands stay as they were.
    pScope->CloseDocument();
    RunDeferredDeletes();
    EXPECT_EQ(WindowList().size(), 2u);
    QMenu* pMenu = Popup("&Window");
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(m_pFrame->Actions().IdOf(pMenu->actions().value(0)), ID_WINDOW_CASCADE);
    EXPECT_EQ(m_pFrame->Actions().IdOf(pMenu->actions().value(2)), ID_WINDOW_ARRANGE);
}

TEST_F(CWindowMenuTest, CascadeNeverMakesAWindowTooNarrowToRead)
{
    m_pFrame->resize(640, 480);
    for (int i = 0; i < 14; ++i)
        Open(i % 2, QStringLiteral("Window %1").arg(i));
    DrainEvents();
    QMdiSubWindow* pActive = m_pFrame->MdiArea()->activeSubWindow();
    ASSERT_NE(pActive, nullptr);
    FrameAction(ID_WINDOW_CASCADE);
    m_pFrame->Actions().Execute(ID_WINDOW_CASCADE);
    const QRect area = m_pFrame->MdiArea()->viewport()->rect();
    const QList<QMdiSubWindow*> stacked = m_pFrame->MdiArea()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_EQ(stacked.size(), 14);
    for (QMdiSubWindow* pWindow : stacked) {
        EXPECT_GE(pWindow->width(), CMdiFrame::kMinCascadeSize.width()) << pWindow->windowTitle().toStdString();
        EXPECT_GE(pWindow->height(), CMdiFrame::kMinCascadeSize.height()) << pWindow->windowTitle().toStdString();
        EXPECT_TRUE(area.contains(pWindow->geometry().topLeft())) << pWindow->windowTitle().toStdString();
    }
    // The active window stays active and on top.
    EXPECT_EQ(m_pFrame->MdiArea()->activeSubWindow(), pActive);
    EXPECT_EQ(stacked.back(), pActive);
}

TEST_F(CWindowMenuTest, CtrlOOpensACaptureWhereverFileOpenIs)
{
    // The frame's own menu, then the menus of the three window kinds.
    for (int nPosition = -1; nPosition < 3; ++nPosition) {
        SCOPED_TRACE(nPosition);
        if (nPosition >= 0)
            Open(nPosition, QStringLiteral("Window"));
        QMenu* pFile = Popup("&File");
        ASSERT_NE(pFile, nullptr);
        QAction* pOpen = pFile->actions().value(0);
        ASSERT_NE(pOpen, nullptr);
        // The menu shows the key beside the item.
        EXPECT_EQ(pOpen->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        const int nBefore = m_nCaptureOpens;
        m_pFrame->UpdateCommandStates(); // as the idle timer does
        QWidget* pFocus = QApplication::focusWidget() ? QApplication::focusWidget() : m_pFrame.get();
        QTest::keyClick(pFocus, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(m_nCaptureOpens, nBefore + 1);
    }
}

TEST_F(CWindowMenuTest, StatusBarShowsItsOwnTextAgainWhenAMenuCloses)
{
    auto* pPane = m_pFrame->statusBar()->findChild<QLabel*>(QStringLiteral("messagePane"));
    ASSERT_NE(pPane, nullptr);
    ASSERT_FALSE(m_pFrame->IdleText().isEmpty());
    // However the menu closes, the hint of its last item goes with it.
    enum class Close { Escape, ChooseItem, EnterKey, MenuTitleAgain };
    for (Close how : {Close::Escape, Close::ChooseItem, Close::EnterKey, Close::MenuTitleAgain}) {
        SCOPED_TRACE(int(how));
        QMenu* pView = Popup("&View");
        ASSERT_NE(pView, nullptr);
        // Opened from the menu bar, as the user opens it.
        QMenuBar* pBar = m_pFrame->menuBar();
        const QPoint title = pBar->actionGeometry(pView->menuAction()).center();
        QTest::mouseClick(pBar, Qt::LeftButton, {}, title);
        ASSERT_TRUE(WaitUntil([&] { return pView->isVisible(); }));
        // The pointer comes in over an item, as the window system reports it.
        QAction* pItem = m_pFrame->Actions().Action(ID_VIEW_STATUS_BAR);
        const QPoint over = pView->actionGeometry(pItem).center();
        for (int i = 0; i < 8; ++i) {
            const QPoint at = over + QPoint(i, 0);
            QMouseEvent move(QEvent::MouseMove, at, pView->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(pView, &move);
        }
        ASSERT_TRUE(WaitUntil(
            [&] { return m_pFrame->statusBar()->currentMessage() == QStringLiteral("Show or hide the status bar"); }));
        EXPECT_FALSE(pPane->isVisible());

        switch (how) {
        case Close::Escape: QTest::keyClick(pView, Qt::Key_Escape); break;
        case Close::ChooseItem: QTest::mouseClick(pView, Qt::LeftButton, {}, over + QPoint(7, 0)); break;
        case Close::MenuTitleAgain: QTest::mouseClick(pBar, Qt::LeftButton, {}, title); break;
        case Close::EnterKey: QTest::keyClick(pView, Qt::Key_Return); break;
        }
        ASSERT_TRUE(WaitUntil([&] { return !pView->isVisible(); }));
        DrainEvents();
        if (!m_pFrame->statusBar()->isVisible())
            m_pFrame->statusBar()->show(); // the chosen item hid it
        EXPECT_TRUE(m_pFrame->statusBar()->currentMessage().isEmpty());
        EXPECT_TRUE(pPane->isVisible());
        EXPECT_EQ(pPane->text(), m_pFrame->IdleText());
    }
}

} // namespace
