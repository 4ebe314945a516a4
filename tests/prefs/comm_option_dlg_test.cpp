// SPDX-License-Identifier: GPL-3.0-or-later
// Communication Options against a real device link over loopback: start
// values, the Auto Delete rule, what OK stores and the change of port.

#include "prefs/comm_option_dlg.h"

#include "devlink/device_link.h"
#include "settings/settings_keys.h"
#include "devlink/settings_link_preferences.h"
#include "stored_settings.h"
#include "support/event_wait.h"
#include "support/scripted_prompter.h"
#include "support/test_peer.h"
#include "support/free_port.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Simulated clicks and key presses drive the dialog, and its effect is checked in three places:
// the stored settings, the messages collected by the scripted prompter and the state of the device
// link. Where a test needs stored values or a listening link, it sets them up before Open(), since
// the dialog shows what it finds at that moment. OK first checks the port text, then tries a
// different port on the link, and stores the settings only once that has worked. The tests of a
// moved port also connect peers, to show that the socket really answers there.
const QString kChanged = QStringLiteral("Listening port value changed. Please change the device NMS settings.");
const QString kBelowOne = QStringLiteral("Port number must be larger than 0\n Setup will set default value(4000)");
const QString kNoInteger = QStringLiteral("Please enter an integer.");

// The dialog is declared last, so it is destroyed before the link and the prompter it was given;
// the link in turn goes before the prompter and the preferences it was built with. Keep this order
// when adding members.
class CCommOptionDlgTest : public ::testing::Test {
protected:
    void Open()
    {
        m_pDlg = std::make_unique<CCommOptionDlg>(m_prompter, m_link);
        m_pDlg->show();
    }

    // Listens on a free port and stores it as the listening port.
    quint16 ListenAndStore()
    {
        // Port 0 lets the system choose a free port, so the real number is known only afterwards
        // and is read back from the listen result.
        EXPECT_TRUE(m_link.Listen(0));
        const quint16 port = m_link.GetListenResult().wPort;
        WriteSettingNumber(Setting::ListeningPort, port);
        return port;
    }

    template <typename T>
    T* Control(const char* szName)
    {
        T* pControl = m_pDlg->findChild<T*>(QString::fromLatin1(szName));
        // A fatal ASSERT is not possible in a function that returns a value, so a missing control
        // is reported here by name and the null pointer is still returned.
        EXPECT_NE(pControl, nullptr) << szName;
        return pControl;
    }
    QCheckBox* Box(const char* szName) { return Control<QCheckBox>(szName); }
    QLineEdit* PortEdit() { return Control<QLineEdit>("edit1041"); }

    // QAbstractButton is the common base of check boxes and push buttons, so one helper clicks
    // both kinds.
    void Click(const char* szName) { QTest::mouseClick(Control<QAbstractButton>(szName), Qt::LeftButton); }
    // Clears the field first, so an empty text leaves it empty. The rest goes in as single key
    // presses and therefore passes through the field's input filter, which setText() would not
    // show.
    void TypePort(const QString& text)
    {
        PortEdit()->clear();
        QTest::keyClicks(PortEdit(), text);
    }
    // Both halves are needed: a dialog that is still open has not been accepted, and a hidden one
    // may have been cancelled.
    bool Accepted() const { return !m_pDlg->isVisible() && m_pDlg->result() == QDialog::Accepted; }

    CScriptedPrompter m_prompter;
    CSettingsLinkPreferences m_preferences;
    CDeviceLink m_link{m_prompter, m_preferences};
    std::unique_ptr<CCommOptionDlg> m_pDlg;
};

TEST_F(CCommOptionDlgTest, ShowsTheTemplateTexts)
{
    Open();
    EXPECT_EQ(m_pDlg->windowTitle(), QStringLiteral("Communication Options"));
    EXPECT_EQ(Box("check1020")->text(), QStringLiteral("Remove nodes automaticlly, if connections are failed"));
    EXPECT_EQ(Box("check1021")->text(), QStringLiteral("Resume Datascope, if failed connections are restored "));
    EXPECT_EQ(Box("check1022")->text(), QStringLiteral("Resume PortManagement, if failed connections are restored "));
    EXPECT_EQ(Control<QWidget>("staticListeningPort")->property("text").toString(),
              QStringLiteral("Listening Port : "));
}

// One row of StartValues: what to store before opening, then the expected state of the boxes and
// the port text. The one enabled flag serves both resume boxes, as they are greyed together.
struct StartCase {
    const char* szName;
    std::function<void()> store;
    bool bAutoDelete;
    bool bResumeEnabled;
    bool bResumeDataScope;
    bool bResumePortWindow;
    const char* szPort;
};

TEST_F(CCommOptionDlgTest, StartValues)
{
    // With nothing stored, Auto Delete is off, both resume boxes are on and the port is 4000. With
    // Auto Delete stored as 1, the resume boxes show checked and greyed even though both are
    // stored as 0. The port 0xFFFFFFFF is -1 when read as a signed 32-bit number, and the field
    // falls back to 4000.
    const StartCase cases[] = {
        {"empty store", [] {}, false, true, true, true, "4000"},
        {"resume boxes stored off",
         [] {
             WriteSettingNumber(Setting::AutoDataScope, 0);
             WriteSettingNumber(Setting::AutoSendaric, 1);
             WriteSettingNumber(Setting::ListeningPort, 4100);
         },
         false, true, false, true, "4100"},
        {"auto delete greys the resume boxes checked",
         [] {
             WriteSettingNumber(Setting::AutoDelete, 1);
             WriteSettingNumber(Setting::AutoDataScope, 0);
             WriteSettingNumber(Setting::AutoSendaric, 0);
         },
         true, false, true, true, "4000"},
        {"negative port shows the default", [] { WriteSettingNumber(Setting::ListeningPort, 0xFFFFFFFFu); }, false,
         true, true, true, "4000"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.szName);
        c.store();
        Open();
        EXPECT_EQ(Box("check1020")->isChecked(), c.bAutoDelete);
        EXPECT_TRUE(Box("check1020")->isEnabled());
        EXPECT_EQ(Box("check1021")->isEnabled(), c.bResumeEnabled);
        EXPECT_EQ(Box("check1022")->isEnabled(), c.bResumeEnabled);
        EXPECT_EQ(Box("check1021")->isChecked(), c.bResumeDataScope);
        EXPECT_EQ(Box("check1022")->isChecked(), c.bResumePortWindow);
        EXPECT_EQ(PortEdit()->text(), QString::fromLatin1(c.szPort));
        // The dialog goes before the store is emptied, and the next row then starts without the
        // values of this one.
        m_pDlg.reset();
        ClearStoredSettings();
    }
}

// The greyed boxes show checked although 0 is stored for both, and OK writes what is shown: 0 and
// 0 become 1 and 1. Switching Auto Delete on by hand gives the opposite result, as the next test
// shows.
TEST_F(CCommOptionDlgTest, AutoDeleteStoredOnKeepsTheGreyedBoxesOnAtOk)
{
    // Listening: OK with the port unchanged has nothing to try again.
    ListenAndStore();
    WriteSettingNumber(Setting::AutoDelete, 1);
    WriteSettingNumber(Setting::AutoDataScope, 0);
    WriteSettingNumber(Setting::AutoSendaric, 0);
    Open();
    Click("button1");
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(ReadSettingNumber(Setting::AutoDelete), 1u);
    EXPECT_EQ(ReadSettingNumber(Setting::AutoDataScope), 1u);
    EXPECT_EQ(ReadSettingNumber(Setting::AutoSendaric), 1u);
}

// A click that turns Auto Delete on clears both resume boxes, and turning it off enables them
// without bringing the checks back. The last round checks one box again first, so the zeros stored
// at OK come from the second clearing and not from the first.
TEST_F(CCommOptionDlgTest, SwitchingAutoDeleteOnClearsTheResumeBoxesAndOffKeepsThemCleared)
{
    // Listening: OK with the port unchanged has nothing to try again.
    ListenAndStore();
    Open();
    Click("check1020");
    EXPECT_FALSE(Box("check1021")->isEnabled());
    EXPECT_FALSE(Box("check1021")->isChecked());
    EXPECT_FALSE(Box("check1022")->isEnabled());
    EXPECT_FALSE(Box("check1022")->isChecked());

    Click("check1020");
    EXPECT_TRUE(Box("check1021")->isEnabled());
    EXPECT_FALSE(Box("check1021")->isChecked());
    EXPECT_TRUE(Box("check1022")->isEnabled());
    EXPECT_FALSE(Box("check1022")->isChecked());

    Click("check1021");
    Click("check1020");
    Click("button1");
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(ReadSettingNumber(Setting::AutoDelete), 1u);
    EXPECT_EQ(ReadSettingNumber(Setting::AutoDataScope), 0u);
    EXPECT_EQ(ReadSettingNumber(Setting::AutoSendaric), 0u);
}

// The port text is judged at OK and not while other controls are used, so a half-edited field
// causes no message and is not filled in.
TEST_F(CCommOptionDlgTest, ClickingAutoDeleteLeavesAnEmptyPortFieldAlone)
{
    Open();
    TypePort({});
    Click("check1020");
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
    EXPECT_EQ(PortEdit()->text(), QString());
}

TEST_F(CCommOptionDlgTest, UnchangedPortWritesTheFourValuesWithoutListeningAgain)
{
    const quint16 port = ListenAndStore();
    Open();
    // The resume boxes start checked when nothing is stored for them, so this one click turns the
    // second box off. That is why Auto Sendaric is expected as 0 and Auto DataScope as 1.
    Click("check1022");
    Click("button1");
    EXPECT_TRUE(Accepted());
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
    // Before OK the test had stored only the port; the other three names appear because OK writes
    // every value, including those left at their defaults. The lists are compared in order.
    EXPECT_EQ(StoredSettingNames(), (QStringList{QStringLiteral("Auto DataScope"), QStringLiteral("Auto Delete"),
                                                 QStringLiteral("Auto Sendaric"), QStringLiteral("Listening Port")}));
    EXPECT_EQ(ReadSettingNumber(Setting::AutoDelete), 0u);
    EXPECT_EQ(ReadSettingNumber(Setting::AutoDataScope), 1u);
    EXPECT_EQ(ReadSettingNumber(Setting::AutoSendaric), 0u);
    EXPECT_EQ(ReadSettingNumber(Setting::ListeningPort), port);
    EXPECT_TRUE(m_link.GetListenResult().bListening);
    EXPECT_EQ(m_link.GetListenResult().wPort, port);
}

TEST_F(CCommOptionDlgTest, PortZeroUsesTheDefaultAndListensThere)
{
    const quint16 port = ListenAndStore();
    Open();
    TypePort(QStringLiteral("0"));
    Click("button1");
    const QStringList messages = m_prompter.TakeMessages();
    // The first message reports the replaced value, the second the outcome of listening on 4000.
    // Both outcomes are accepted below, and in either case the stored port must agree with the
    // port the link reports.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], kBelowOne);
    const ListenResult& result = m_link.GetListenResult();
    // Port 4000 is shared with whatever else runs on this machine; when it
    // is taken the console keeps listening on the port it had.
    if (result.wPort == kDefaultListeningPort) {
        EXPECT_TRUE(Accepted());
        EXPECT_EQ(messages[1], kChanged);
        EXPECT_TRUE(result.bListening);
        EXPECT_EQ(ReadSettingNumber(Setting::ListeningPort), kDefaultListeningPort);
    } else {
        EXPECT_TRUE(messages[1].contains(QStringLiteral("port 4000"))) << messages[1].toStdString();
        // The dialog stays, showing the port it tried.
        EXPECT_TRUE(m_pDlg->isVisible());
        EXPECT_EQ(PortEdit()->selectedText(), QStringLiteral("4000"));
        EXPECT_EQ(ReadSettingNumber(Setting::ListeningPort), port);
        EXPECT_EQ(result.wPort, port);
    }
}

TEST_F(CCommOptionDlgTest, RefusedPortFieldsWriteNothingAndKeepTheDialogOpen)
{
    // The empty text and the eleven-digit number, which is beyond the 32-bit range, get the same
    // message. 65536 is a readable number but one above the largest 16-bit port, so it gets its
    // own.
    const struct {
        const char* szTyped;
        QString strMessage;
    } cases[] = {
        {"", kNoInteger},
        {"99999999999", kNoInteger},
        {"65536", QStringLiteral("Port number must not be larger than 65535")},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szTyped);
        TypePort(QString::fromLatin1(c.szTyped));
        Click("button1");
        EXPECT_EQ(m_prompter.TakeMessages(), QStringList{c.strMessage});
        EXPECT_TRUE(m_pDlg->isVisible());
        // Nothing was stored before opening, so an empty list proves that a refused port also
        // holds back the three check box values.
        EXPECT_TRUE(StoredSettingNames().isEmpty());
    }
}

TEST_F(CCommOptionDlgTest, PortFieldTakesDigitsOnly)
{
    Open();
    // The letter, the minus sign and the space are dropped one by one while the digits around them
    // stay, so 4a1-0 2 becomes 4102.
    TypePort(QStringLiteral("4a1-0 2"));
    EXPECT_EQ(PortEdit()->text(), QStringLiteral("4102"));
}

// A box and the port are both changed first, so there is something that Cancel could wrongly
// store. Auto Delete then still reads as 0 because its name was never added to the store.
TEST_F(CCommOptionDlgTest, CancelWritesNothing)
{
    ListenAndStore();
    const QStringList before = StoredSettingNames();
    Open();
    Click("check1020");
    TypePort(QString::number(FreeListenPort()));
    Click("button2");
    EXPECT_FALSE(m_pDlg->isVisible());
    EXPECT_EQ(m_pDlg->result(), QDialog::Rejected);
    EXPECT_EQ(StoredSettingNames(), before);
    EXPECT_EQ(ReadSettingNumber(Setting::AutoDelete), 0u);
}

TEST_F(CCommOptionDlgTest, ChangedPortTakesNewDevicesWhileConnectedOnesStay)
{
    const quint16 oldPort = ListenAndStore();
    CTestPeer connected;
    ASSERT_TRUE(connected.Connect(oldPort));
    // The link takes the connection while events are processed, so the test waits until the slot
    // is in use before the port is moved.
    ASSERT_TRUE(WaitUntil([&] { return m_link.UsedSlotCount() == 1; }));

    const quint16 newPort = FreeListenPort();
    Open();
    TypePort(QString::number(newPort));
    Click("button1");
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(m_prompter.TakeMessages(), QStringList{kChanged});
    EXPECT_EQ(ReadSettingNumber(Setting::ListeningPort), newPort);

    CTestPeer newcomer;
    ASSERT_TRUE(newcomer.Connect(newPort));
    EXPECT_TRUE(WaitUntil([&] { return m_link.UsedSlotCount() == 2; }));
    // Moving the port closes only the listening socket. The first device keeps its connection and
    // slot 0, the newcomer takes a second slot, and a further connection to the old port must
    // fail.
    EXPECT_TRUE(connected.IsConnected());
    EXPECT_TRUE(m_link.Slot(0).IsInUse());

    CTestPeer late;
    EXPECT_FALSE(late.Connect(oldPort, 500));
}

TEST_F(CCommOptionDlgTest, PortInUseIsReportedAndNotStored)
{
    const quint16 oldPort = ListenAndStore();
    // This server holds its port until the end of the test, so the link cannot take it at either
    // OK.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    const quint16 busyPort = occupant.serverPort();

    Open();
    Click("check1020");
    TypePort(QString::number(busyPort));
    Click("button1");
    // The dialog stays with the typed port selected, and nothing is stored.
    EXPECT_TRUE(m_pDlg->isVisible());
    EXPECT_EQ(PortEdit()->selectedText(), QString::number(busyPort));
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("port %1").arg(busyPort))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(m_link.GetListenResult().strError));
    EXPECT_FALSE(m_link.GetListenResult().strError.isEmpty());
    EXPECT_EQ(ReadSettingNumber(Setting::ListeningPort), oldPort);
    // The box was clicked before OK, yet its name is missing from the store: a port that cannot be
    // opened holds back the check boxes as well.
    EXPECT_FALSE(StoredSettingNames().contains(QStringLiteral("Auto Delete")));

    // The console that could not listen on the typed port is not listening;
    // OK with the port it had before tries that again.
    TypePort(QString::number(oldPort));
    Click("button1");
    EXPECT_TRUE(Accepted());
    // The port equals the stored one again, so there is no reminder to change the device settings.
    // The box has stayed checked since the failed attempt, which is why Auto Delete is now stored
    // as 1.
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
    EXPECT_EQ(ReadSettingNumber(Setting::AutoDelete), 1u);
    EXPECT_TRUE(m_link.GetListenResult().bListening);
    CTestPeer device;
    ASSERT_TRUE(device.Connect(oldPort));
    EXPECT_TRUE(WaitUntil([&] { return m_link.UsedSlotCount() == 1; }));
}

TEST_F(CCommOptionDlgTest, PortTheConsoleAlreadyListensOnIsStoredWithoutASecondSocket)
{
    ASSERT_TRUE(m_link.Listen(0));
    const quint16 listening = m_link.GetListenResult().wPort;
    // The store names another port than the one the link listens on. Typing the listening port is
    // thus a change against the store, with its reminder, but needs no new socket.
    WriteSettingNumber(Setting::ListeningPort, FreeListenPort());
    Open();
    TypePort(QString::number(listening));
    Click("button1");
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(m_prompter.TakeMessages(), QStringList{kChanged});
    EXPECT_EQ(ReadSettingNumber(Setting::ListeningPort), listening);
    CTestPeer device;
    ASSERT_TRUE(device.Connect(listening));
    EXPECT_TRUE(WaitUntil([&] { return m_link.UsedSlotCount() == 1; }));
}

} // namespace
