// SPDX-License-Identifier: GPL-3.0-or-later
// "Accept devices from" in Communication Options: shown from the store,
// checked on OK, and kept apart from the "Settings" values.

#include "prefs/comm_option_dlg.h"

#include "devlink/device_link.h"
#include "settings/access_setting.h"
#include "settings/settings_keys.h"
#include "devlink/settings_link_preferences.h"
#include "stored_settings.h"
#include "support/scripted_prompter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the Communication Options dialog on a listening device link and checks its field for
// accepted addresses from display to storage. Each test opens the dialog, types into the field and
// clicks OK, then looks at the dialog, the prompter's messages and the store. A stored list must
// be written before the dialog opens, because the field is expected to show it at once.
class CAcceptFromFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port. Storing the number it chose makes the setting
        // agree with the port already in use.
        ASSERT_TRUE(m_link.Listen(0));
        WriteSettingNumber(Setting::ListeningPort, m_link.GetListenResult().wPort);
    }
    void Open()
    {
        m_pDlg = std::make_unique<CCommOptionDlg>(m_prompter, m_link);
        m_pDlg->show();
        m_pEdit = m_pDlg->findChild<QLineEdit*>(QStringLiteral("editAcceptFrom"));
        ASSERT_NE(m_pEdit, nullptr);
    }
    void Type(const QString& text)
    {
        // Simulated keys insert at the cursor, so old text has to be cleared or it would mix with
        // the new.
        m_pEdit->clear();
        QTest::keyClicks(m_pEdit, text);
    }
    void ClickOk() { QTest::mouseClick(m_pDlg->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton); }

    CScriptedPrompter m_prompter;
    CSettingsLinkPreferences m_preferences;
    // Built from the prompter and the preferences, so it is declared after them; the dialog comes
    // later still and is destroyed before the link it uses.
    CDeviceLink m_link{m_prompter, m_preferences};
    std::unique_ptr<CCommOptionDlg> m_pDlg;
    QLineEdit* m_pEdit = nullptr;
};

} // namespace

TEST_F(CAcceptFromFieldTest, ShowsTheStoredListAndStoresAValidOneOutsideTheSettingsSection)
{
    ASSERT_TRUE(WriteAcceptDevicesFrom(QStringLiteral("10.0.0.0/8")));
    Open();
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("10.0.0.0/8"));
    // The outer blanks are trimmed before storing, while the one after the comma stays.
    Type(QStringLiteral(" 192.168.1.0/24, fd00::/8 "));
    ClickOk();
    EXPECT_FALSE(m_pDlg->isVisible());
    EXPECT_EQ(ReadAcceptDevicesFrom(), QStringLiteral("192.168.1.0/24, fd00::/8"));
    EXPECT_FALSE(StoredSettingNames().contains(QStringLiteral("AcceptDevicesFrom")));
    EXPECT_TRUE(OpenTestStore().contains(QStringLiteral("Access/AcceptDevicesFrom")));
}

TEST_F(CAcceptFromFieldTest, AnEntryThatIsNoAddressKeepsTheDialogOpenAndStoresNothing)
{
    Open();
    EXPECT_EQ(m_pEdit->text(), QString()) << "empty: every host";
    Type(QStringLiteral("10.0.0.0/8, devices.example"));
    ClickOk();
    EXPECT_TRUE(m_pDlg->isVisible());
    EXPECT_EQ(m_prompter.TakeMessages(),
              QStringList{QStringLiteral(
                  "\"devices.example\" is not an address or a network (for example 192.168.1.0/24 or fd00::/8).")});
    EXPECT_EQ(m_pDlg->focusWidget(), m_pEdit);
    EXPECT_FALSE(OpenTestStore().contains(QStringLiteral("Access/AcceptDevicesFrom")));
    // The list has to be checked before the dialog writes its other values, or a refused OK would
    // leave half of them stored.
    EXPECT_TRUE(StoredSettingNames().filter(QStringLiteral("Auto")).isEmpty()) << "nothing of the dialog written";
}
