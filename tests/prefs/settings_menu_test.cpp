// SPDX-License-Identifier: GPL-3.0-or-later
// The three preference dialogs as the console runs them: modally, from the
// main frame's Settings commands and from a child window's, with device
// traffic handled while they are open.

#include "modal_driver.h"

#include "datascope/data_scope_open.h"
#include "datascope/data_scope_view.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/view.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "shell/main_frame.h"
#include "settings/settings_keys.h"
#include "shell/shell_hooks.h"
#include "support/event_wait.h"
#include "support/scripted_prompter.h"
#include "support/test_peer.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs a real main frame and triggers its Settings commands, then checks which dialog opened, what
// its buttons did to open data scope windows, and whether a device can connect meanwhile. SetUp
// fills the template list, stores a free port and only then creates the frame. Each test sets up a
// CModalDriver callback before triggering the action, because trigger() returns only after the
// modal dialog has ended; the callback works the dialog's controls and closes it. CPlainView is
// the view for templates whose contents these tests do not examine.
class CPlainView final : public QWidget, public CView {
public:
    QWidget* GetWidget() override { return this; }
};

class CSettingsMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitResources();
        // These arrays run in parallel, and a row's index becomes the template's position in
        // m_templates, which the tests use to look it up.
        const char* docStrings[] = {kOverviewDocString, kPortDocString, kDataScopeDocString};
        const int ids[] = {IDR_OVERVIEW, IDR_PORT, IDR_DATASCOPE};
        for (int i = 0; i < 3; ++i) {
            DocTemplateFactories factories{
                [] { return std::make_unique<CDocument>(); },
                [] { return std::make_unique<CMdiChildFrame>(); },
                [](CDocument&) { return new CPlainView; },
            };
            // Only this position gets the real data scope factories; OpenDataScope depends on that
            // for its cast.
            if (i == kDataScopeTemplatePosition)
                factories = DataScopeTemplateFactories(m_prompter);
            m_templates.Add(std::make_unique<CDocTemplate>(ids[i], QString::fromUtf8(docStrings[i]), factories));
        }
        // Listening on port 0 makes the system pick a free port. The probe has to close before the
        // frame is created, or the port would still be taken when the frame's link wants it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::Any, 0));
        m_wPort = probe.serverPort();
        probe.close();
        WriteSettingNumber(Setting::ListeningPort, m_wPort);
        m_pFrame = std::make_unique<CMainFrame>(m_prompter, m_templates, DefaultShellHooks());
        ASSERT_TRUE(m_pFrame->Create());
        m_pFrame->show();
    }

    void TearDown() override
    {
        m_pFrame.reset();
        // No event loop runs between tests, so objects released with deleteLater() would otherwise
        // stay queued into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the command and names the modal dialog it showed; the dialog is cancelled.
    QString RunFrom(CCommandActions& actions, int nId)
    {
        QString strShown;
        CModalDriver driver([&](QDialog& dialog) {
            strShown = dialog.objectName();
            dialog.reject();
        });
        // Brings the enabled states up to date first, since triggering a disabled action does
        // nothing and no dialog would appear.
        actions.UpdateAll();
        QAction* pAction = actions.Action(nId);
        EXPECT_TRUE(pAction->isEnabled()) << nId;
        pAction->trigger();
        EXPECT_TRUE(driver.Ran()) << nId;
        return strShown;
    }

    // Returns null if no document opens or its first view is of another type, so callers assert
    // the result before using it.
    CDataScopeView* OpenDataScope()
    {
        CDocument* pDoc = m_templates.At(kDataScopeTemplatePosition)->OpenNewDocument();
        EXPECT_NE(pDoc, nullptr);
        return pDoc ? dynamic_cast<CDataScopeView*>(pDoc->FirstView()) : nullptr;
    }

    // Runs Screen Settings from the frame: a new Tx background and size 14, then the button.
    void RunScreenSettings(const char* szButton)
    {
        // The colour is held as 0xBBGGRR: 0x604020 is red 0x20, green 0x40, blue 0x60, the QColor
        // the pixel checks expect. The answer is queued before the click that asks for it.
        m_prompter.AnswerColor(0x604020u);
        CModalDriver driver([&](QDialog& dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("button1036")), Qt::LeftButton);
            QLineEdit* pSize = dialog.findChild<QComboBox*>(QStringLiteral("combo1032"))->lineEdit();
            // Selecting the old size makes the typed digits replace it instead of being added to
            // it.
            pSize->selectAll();
            QTest::keyClicks(pSize, QStringLiteral("14"));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(szButton)), Qt::LeftButton);
        });
        m_pFrame->Actions().UpdateAll();
        m_pFrame->Actions().Action(ID_SCREEN)->trigger();
        EXPECT_TRUE(driver.Ran());
    }

    CScriptedPrompter m_prompter;
    CDocTemplateList m_templates;
    quint16 m_wPort = 0;
    std::unique_ptr<CMainFrame> m_pFrame;
};

// The object name each command's dialog must carry, compared with what RunFrom returns.
const struct {
    int nId;
    const char* szDialog;
} kDialogs[] = {{ID_PATH_SETTING, "dialog193"}, {ID_COMMUNICATION, "dialog194"}, {ID_SCREEN, "dialog196"}};

TEST_F(CSettingsMenuTest, EachDialogRunsFromTheMainFrameAndFromAChildWindow)
{
    CDocument* pDoc = m_templates.At(2)->OpenNewDocument();
    ASSERT_NE(pDoc, nullptr);
    CMdiChildFrame* pChild = pDoc->FirstView()->GetParentFrame();
    for (const auto& d : kDialogs) {
        SCOPED_TRACE(d.szDialog);
        EXPECT_EQ(RunFrom(m_pFrame->Actions(), d.nId), QString::fromLatin1(d.szDialog));
        EXPECT_EQ(RunFrom(pChild->Actions(), d.nId), QString::fromLatin1(d.szDialog));
    }
}

TEST_F(CSettingsMenuTest, ScreenSettingsOkChangesEveryOpenDataScopeWindow)
{
    CDataScopeView* pFirst = OpenDataScope();
    CDataScopeView* pSecond = OpenDataScope();
    ASSERT_TRUE(pFirst && pSecond);
    // Sampled before the change so that the last check can rule out a background that already had
    // the new colour.
    const QColor before = pFirst->viewport()->grab().toImage().pixelColor(100, 1);
    RunScreenSettings("button1");
    for (CDataScopeView* pView : {pFirst, pSecond}) {
        EXPECT_EQ(pView->Appearance().crTxBack, 0x604020u);
        EXPECT_EQ(pView->Appearance().baFontSize, QByteArray("14"));
        // The helper changes only colour and size, so the font name must come through untouched.
        EXPECT_EQ(pView->Appearance().baFontName, QByteArray("Ms Sans serif"));
        EXPECT_EQ(pView->Metrics().nRowHeight, 30);
        EXPECT_EQ(pView->viewport()->grab().toImage().pixelColor(100, 1), QColor(0x20, 0x40, 0x60));
    }
    EXPECT_NE(before, QColor(0x20, 0x40, 0x60));
}

TEST_F(CSettingsMenuTest, ScreenSettingsCancelLeavesTheDataScopeWindowsAsTheyWere)
{
    CDataScopeView* pView = OpenDataScope();
    ASSERT_NE(pView, nullptr);
    const ScopeAppearance before = pView->Appearance();
    const QImage picture = pView->viewport()->grab().toImage();
    RunScreenSettings("button2");
    EXPECT_EQ(pView->Appearance().crTxBack, before.crTxBack);
    EXPECT_EQ(pView->Appearance().baFontSize, before.baFontSize);
    EXPECT_EQ(pView->viewport()->grab().toImage(), picture);
    // The picked colour must not have reached the store either: it still reads 0, not 0x604020.
    EXPECT_EQ(ReadSettingNumber(Setting::TxBGColor), 0u);
}

TEST_F(CSettingsMenuTest, DevicesAreAcceptedWhileADialogIsOpen)
{
    CTestPeer device;
    bool bAcceptedWhileOpen = false;
    CModalDriver driver([&](QDialog& dialog) {
        // Evaluated left to right: connect, wait for the link to count one used slot, then confirm
        // the dialog is still showing. The dialog is rejected whatever the outcome, or trigger()
        // below would not return.
        bAcceptedWhileOpen = device.Connect(m_wPort) && WaitUntil([&] { return m_pFrame->Link().UsedSlotCount() == 1; })
                             && dialog.isVisible();
        dialog.reject();
    });
    m_pFrame->Actions().UpdateAll();
    m_pFrame->Actions().Action(ID_COMMUNICATION)->trigger();
    EXPECT_TRUE(driver.Ran());
    EXPECT_TRUE(bAcceptedWhileOpen);
}

} // namespace
