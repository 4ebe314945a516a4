// SPDX-License-Identifier: GPL-3.0-or-later
#include "console_walkthrough.h"

#include "datascope/data_scope_open.h"
#include "datascope/data_scope_view.h"
#include "overview/group_tree_dlg.h"
#include "overview/overview_view.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/command_actions.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/list_control.h"
#include "port/port_window.h"
#include "port/sendaric.h"
#include "res/resource_tables.h"
#include "shell/main_frame.h"
#include "shell/nms_app.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/free_port.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// Runs the console inside the test process and works it through its widgets with synthetic mouse
// input. SetUp points the environment and the settings at a temporary folder before it makes the
// application object. The lookups then start at that object's main frame and go through the group
// tree or the document templates to the node or view a test acts on. Commands go through Trigger,
// which refreshes an action before using it, and RunDialog adds the handling of a modal dialog.
// TearDown removes the application before it stops the device fleets, then expects no message left
// in the prompter.
void DoubleClickAt(QWidget* pWidget, QPoint pt)
{
    // The full sequence is press, release, double-click press, release. This call gives the first
    // pair, so handlers of a single click run before the double click arrives.
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, pt);
    QMouseEvent press(QEvent::MouseButtonDblClick, pt, pWidget->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pWidget, &press);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, pt);
}

namespace {

// Mouse events have to go to the viewport, because row rectangles are used in its coordinates. The
// cast is unchecked, so ItemView() must be a scroll area.
QWidget* ListViewport(const CListControl& list)
{
    return static_cast<QAbstractScrollArea*>(list.ItemView())->viewport();
}

} // namespace

// Clicks the middle of the row's rectangle without scrolling to it first, so the row should
// already be in view.
void ClickRow(const CListControl& list, int nRow)
{
    QTest::mouseClick(ListViewport(list), Qt::LeftButton, {}, list.ItemRect(nRow).center());
}

void DoubleClickRow(const CListControl& list, int nRow)
{
    DoubleClickAt(ListViewport(list), list.ItemRect(nRow).center());
}

QStringList RowTexts(const CListControl& list, int nRow)
{
    QStringList texts;
    for (int i = 0; i < list.ColumnCount(); ++i)
        texts.append(list.GetItemText(nRow, i));
    return texts;
}

QByteArray TimelineBytes(const CDataScopeView& view, bool bTx)
{
    const CTimelineModel& timeline = view.Timeline();
    const ScopeDirection direction = bTx ? ScopeDirection::Tx : ScopeDirection::Rx;
    // Both directions share one range of positions, so the loop runs to the further end. With a Tx
    // index of 3 and an Rx index of 5 it visits positions 0 to 4, and HasByte skips those where
    // the wanted direction has nothing.
    const int nEnd = std::max(timeline.TxIndex(), timeline.RxIndex());
    QByteArray bytes;
    for (int i = 0; i < nEnd; ++i) {
        if (timeline.HasByte(direction, i))
            bytes.append(char(timeline.ByteAt(direction, i)));
    }
    return bytes;
}

void CWalkthroughTest::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    for (const char* szName : {"etc", "tmp", "files"})
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QString::fromLatin1(szName)));
    // An empty system folder: no password file, so no login.
    qputenv("TAVIMOOR_SYSCONF_DIR", FolderPath(QStringLiteral("etc")).toLocal8Bit());
    // Temporary capture and log files stay inside the test's folder.
    qputenv("TMPDIR", FolderPath(QStringLiteral("tmp")).toLocal8Bit());

    // As the program's main does before the application object is made.
    QApplication::setOrganizationName(QStringLiteral("Varnothell"));
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    InitResources();

    m_wPort = FreeListenPort();
    // A fatal assertion in SetUp skips the test body, but TearDown still runs, possibly with
    // m_pApp empty.
    ASSERT_NE(m_wPort, 0);
    // Both settings are written before the application object exists, so that they are in place
    // when InitInstance runs.
    WriteSettingNumber(Setting::ListeningPort, m_wPort);
    // Stored with its trailing separator.
    WriteSettingText(Setting::DefaultFilePath, FolderPath(QStringLiteral("files")) + QLatin1Char('/'));

    m_pApp = std::make_unique<CNmsApp>(m_prompter);
    ASSERT_TRUE(m_pApp->InitInstance());
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    // The tests click at widget positions, so the window has to be on screen before the first one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pApp->MainFrame()));
}

void CWalkthroughTest::TearDown()
{
    // The console goes while its devices are still running. Resetting an empty pointer does
    // nothing, which covers a SetUp that failed early.
    m_pApp.reset();
    // Objects handed to deleteLater would otherwise wait for an event loop; this deletes them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto& pFleet : m_fleets)
        EXPECT_TRUE(pFleet->Stop()) << pFleet->ErrorOutput().toStdString();
    m_fleets.clear();
    // A test that expects a message has to take it itself, since any message still here fails the
    // test.
    const QStringList messages = m_prompter.TakeMessages();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// Not checked for null: valid after SetUp succeeded and until TearDown. RestartConsole makes a new
// frame, so a reference kept across it dangles.
CMainFrame& CWalkthroughTest::Frame() const
{
    return *m_pApp->MainFrame();
}

CGroupTreeDlg& CWalkthroughTest::Tree() const
{
    return *dynamic_cast<CGroupTreeDlg*>(Frame().GroupTree());
}

// Groups are the direct children of the first top-level item. An empty tree or an unknown group
// gives nullptr.
QTreeWidgetItem* CWalkthroughTest::GroupNode(const QString& strGroup) const
{
    QTreeWidgetItem* pRoot = Tree().TreeControl()->topLevelItem(0);
    for (int i = 0; pRoot && i < pRoot->childCount(); ++i) {
        if (pRoot->child(i)->text(0) == strGroup)
            return pRoot->child(i);
    }
    return nullptr;
}

// A missing group ends the loop at once and gives nullptr. Where two devices of a group share a
// name, the first one is returned.
QTreeWidgetItem* CWalkthroughTest::DeviceNode(const QString& strGroup, const QString& strName) const
{
    QTreeWidgetItem* pGroup = GroupNode(strGroup);
    for (int i = 0; pGroup && i < pGroup->childCount(); ++i) {
        if (pGroup->child(i)->text(0) == strName)
            return pGroup->child(i);
    }
    return nullptr;
}

// A null item gives an empty list, so the result of GroupNode or DeviceNode can be passed in
// unchecked.
QStringList CWalkthroughTest::ChildTexts(const QTreeWidgetItem* pItem) const
{
    QStringList texts;
    for (int i = 0; pItem && i < pItem->childCount(); ++i)
        texts.append(pItem->child(i)->text(0));
    return texts;
}

void CWalkthroughTest::SelectNode(QTreeWidgetItem* pItem)
{
    QTreeWidget* pControl = Tree().TreeControl();
    // An item scrolled out of view has its rectangle outside the viewport, and the click would
    // miss it.
    pControl->scrollToItem(pItem);
    QTest::mouseClick(pControl->viewport(), Qt::LeftButton, {}, pControl->visualItemRect(pItem).center());
}

void CWalkthroughTest::DoubleClickNode(QTreeWidgetItem* pItem)
{
    QTreeWidget* pControl = Tree().TreeControl();
    pControl->scrollToItem(pItem);
    DoubleClickAt(pControl->viewport(), pControl->visualItemRect(pItem).center());
}

CWalkthroughTest::CommandState CWalkthroughTest::StateOf(CCommandActions& actions, int nId)
{
    // An id without an action reads as disabled and unchecked, the same as a command that is
    // switched off.
    QAction* pAction = actions.Action(nId);
    if (!pAction)
        return {};
    // The action may still show an older state, so it is refreshed before being read.
    actions.Update(nId);
    return {pAction->isEnabled(), pAction->isCheckable() && pAction->isChecked()};
}

bool CWalkthroughTest::Trigger(CCommandActions& actions, int nId)
{
    // QAction ignores trigger() while disabled, so the refusal is reported here instead of passing
    // as success.
    if (!StateOf(actions, nId).bEnabled)
        return false;
    actions.Action(nId)->trigger();
    return true;
}

// Takes the actions of the frame around the view, which are separate from those of the main frame
// that Frame().Actions() gives.
CCommandActions& CWalkthroughTest::ActionsOf(const CSendaric& view) const
{
    return view.GetParentFrame()->Actions();
}

CCommandActions& CWalkthroughTest::ActionsOf(const CDataScopeView& view) const
{
    return view.GetParentFrame()->Actions();
}

// Triggering such a command blocks inside the dialog's own event loop. The timer is therefore
// started first and fires within that loop, where it finds the dialog and hands it to fill.
bool CWalkthroughTest::RunDialog(CCommandActions& actions, int nId, const std::function<void(QDialog&)>& fill)
{
    bool bShown = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Nothing to work on yet; the next tick, 20 ms later, looks again.
        if (!pDialog || !pDialog->isVisible())
            return;
        // Stopped before fill runs: fill may process events itself, and another tick would then
        // call it a second time.
        watch.stop();
        bShown = true;
        fill(*pDialog);
        // A dialog the script left open would hold the test forever.
        if (pDialog->isVisible())
            pDialog->reject();
    });
    watch.start();
    const bool bTriggered = Trigger(actions, nId);
    watch.stop();
    // False covers a missing or disabled command as well as one that returned without showing a
    // dialog.
    return bTriggered && bShown;
}

// Overview documents belong to the template at position 0 and carry the group's name as title. The
// result is nullptr when none matches or when the first view is of another type.
CTavimoorNMSView* CWalkthroughTest::OverviewOf(const QString& strGroup) const
{
    for (const auto& pDoc : Frame().Templates().At(0)->Documents()) {
        if (pDoc->GetTitle() == strGroup)
            return dynamic_cast<CTavimoorNMSView*>(pDoc->FirstView());
    }
    return nullptr;
}

CSendaric* CWalkthroughTest::PortViewTitled(const QString& strTitle) const
{
    for (const auto& pDoc : Frame().Templates().At(kPortTemplatePosition)->Documents()) {
        if (pDoc->GetTitle() == strTitle)
            return dynamic_cast<CSendaric*>(pDoc->FirstView());
    }
    return nullptr;
}

CDataScopeView* CWalkthroughTest::ScopeViewTitled(const QString& strTitle) const
{
    for (const auto& pDoc : Frame().Templates().At(kDataScopeTemplatePosition)->Documents()) {
        if (pDoc->GetTitle() == strTitle)
            return dynamic_cast<CDataScopeView*>(pDoc->FirstView());
    }
    return nullptr;
}

int CWalkthroughTest::OpenDocumentCount(int nTemplatePosition) const
{
    return int(Frame().Templates().At(nTemplatePosition)->Documents().size());
}

CSimFleetProcess& CWalkthroughTest::StartFleet(const QString& strName, const std::vector<SimDeviceSpec>& devices,
                                               const QStringList& options, quint16 wPort)
{
    // The list holds pointers, so the returned reference survives later calls, until TearDown
    // clears the list. The name also names the fleet file: a second fleet of the same name would
    // overwrite the first one's.
    m_fleets.push_back(std::make_unique<CSimFleetProcess>(m_folder.path(), strName));
    // Port 0 stands for the console's own port, m_wPort.
    EXPECT_TRUE(m_fleets.back()->Start(wPort ? wPort : m_wPort, devices, options)) << strName.toStdString();
    return *m_fleets.back();
}

void CWalkthroughTest::Sight(const QString& strName, QWidget* pWindow)
{
    const QString strShots = qEnvironmentVariable("NMS_WALKTHROUGH_SHOTS");
    if (strShots.isEmpty())
        return;
    // A dialog on its own; else the main window with the window looked at
    // filling its client area.
    QWidget* pShown = pWindow ? pWindow : QApplication::activeModalWidget();
    if (!pShown) {
        Frame().resize(1024, 640);
        if (QMdiSubWindow* pChild = Frame().MdiArea()->activeSubWindow())
            pChild->showMaximized();
        pShown = &Frame();
    }
    // Gives the window time to take its new size and paint before the screen is captured.
    PumpEvents(500);
    const QRect rect = pShown->frameGeometry();
    const QString strScreen = strShots + QStringLiteral("/screen.png");
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), strScreen});
    // The whole screen was captured, so the window is cut out by its frame rectangle. A 1024 by
    // 640 window at 10, 20 gives "1024x640+10+20".
    QProcess::execute(QStringLiteral("convert"),
                      {strScreen, QStringLiteral("-crop"),
                       QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y()),
                       QStringLiteral("+repage"), QStringLiteral("-strip"),
                       strShots + QLatin1Char('/') + strName + QStringLiteral(".png")});
    QFile::remove(strScreen);
}

// Folder, environment, settings and m_wPort stay as they are, so the new console starts from what
// the old one stored. Views, documents and frames obtained earlier are gone afterwards and must be
// looked up again.
void CWalkthroughTest::RestartConsole()
{
    Frame().close();
    m_pApp.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_pApp = std::make_unique<CNmsApp>(m_prompter);
    // A failed assertion leaves just this function; the calling test goes on.
    ASSERT_TRUE(m_pApp->InitInstance());
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pApp->MainFrame()));
}

QString CWalkthroughTest::FolderPath(const QString& strName) const
{
    return m_folder.filePath(strName);
}
