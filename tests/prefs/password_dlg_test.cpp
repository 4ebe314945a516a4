// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/password_dlg.h"

#include "prefs/login_gate.h"
#include "prefs/password_record.h"

#include "file_permissions_enforced.h"
#include "modal_driver.h"
#include "support/scripted_prompter.h"
#include "system_folder_sandbox.h"
#include "tab_chain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Works the password dialog and then looks at the result from two sides: the bytes of the file in
// the sandbox folder, and the answer of the real login gate to an entry. Opening already touches
// the disk, since a missing file is created as an empty placeholder, and that is where a folder
// without write access is noticed. Cancel must restore the earlier state, whether that was no file
// or an existing password. OK replaces the file, removes it or reports that it could not.
const QString kFillInTip = QStringLiteral("Fill in the password and confirm.");
const QString kCheckBoxTip = QStringLiteral("Check the box to use login passwd.");
const QString kLogonAsAdministrator = QStringLiteral("Logon as Administrator group");
const QString kLogonAgain = QStringLiteral("Logon again as Administrator of this system");

// The dialog is declared after the sandbox and is therefore destroyed first, while the folder it
// works on still exists.
class CPasswordSettingTest : public ::testing::Test {
protected:
    void Open()
    {
        m_pDlg = std::make_unique<CPasswordDlg>(m_prompter, nullptr);
        m_pDlg->show();
    }
    template <typename T>
    T* Control(const char* pszName)
    {
        T* pControl = m_pDlg->findChild<T*>(QString::fromLatin1(pszName));
        EXPECT_NE(pControl, nullptr) << pszName;
        return pControl;
    }
    QCheckBox* UseBox() { return Control<QCheckBox>("check1023"); }
    QLineEdit* PasswordEdit() { return Control<QLineEdit>("edit1024"); }
    QLineEdit* ConfirmEdit() { return Control<QLineEdit>("edit1025"); }
    QString Tip() { return Control<QLabel>("static1026")->text(); }
    void Type(const QString& strPassword, const QString& strConfirm)
    {
        QTest::keyClicks(PasswordEdit(), strPassword);
        QTest::keyClicks(ConfirmEdit(), strConfirm);
    }
    void ClickOk() { QTest::mouseClick(Control<QPushButton>("button1"), Qt::LeftButton); }
    void ClickCancel() { QTest::mouseClick(Control<QPushButton>("button2"), Qt::LeftButton); }
    // The click goes to the left end at half height, onto the box itself. The centre of a wide
    // check box can lie to the right of its text, where a click has no effect.
    void ClickUseBox() { QTest::mouseClick(UseBox(), Qt::LeftButton, {}, QPoint(4, UseBox()->height() / 2)); }
    // Answers by running the gate with one entry. It needs a password file to mean anything:
    // without one the gate shows no dialog and returns true for every password.
    bool LoginPassesWith(const QString& strPassword)
    {
        CScriptedPrompter prompter;
        CModalDriver driver([&](QDialog& dlg) {
            auto* pEdit = dlg.findChild<QLineEdit*>(QStringLiteral("edit1024"));
            QTest::keyClicks(pEdit, strPassword);
            QTest::keyClick(pEdit, Qt::Key_Return);
            // Still visible after Enter means the entry was refused. The message is dropped and
            // the dialog rejected, so the gate returns false and the driver has nothing to report.
            if (dlg.isVisible()) {
                prompter.TakeMessages();
                dlg.reject();
            }
        });
        return PassLoginGate(prompter);
    }

    CSystemFolderSandbox m_sandbox;
    CScriptedPrompter m_prompter;
    std::unique_ptr<CPasswordDlg> m_pDlg;
};

TEST_F(CPasswordSettingTest, PlaceholderWhileOpenRemovedOnCancel)
{
    // Each way of closing starts without a file, as the round before it removed the placeholder.
    const std::function<void()> cancels[] = {
        [this] { ClickCancel(); },
        [this] { QTest::keyClick(m_pDlg.get(), Qt::Key_Escape); },
        [this] { m_pDlg->close(); },
    };
    for (const auto& cancel : cancels) {
        Open();
        // An empty byte array means the file exists with no content, while std::nullopt, expected
        // after the cancel, means there is no file.
        EXPECT_EQ(m_sandbox.ReadPasswordFile(), QByteArray()) << "the empty placeholder";
        EXPECT_EQ(m_pDlg->windowTitle(), QStringLiteral("Password Setting"));
        EXPECT_FALSE(UseBox()->isChecked());
        EXPECT_EQ(Tip(), kCheckBoxTip);
        EXPECT_FALSE(PasswordEdit()->isEnabled());
        EXPECT_FALSE(ConfirmEdit()->isEnabled());
        cancel();
        EXPECT_FALSE(m_pDlg->isVisible());
        EXPECT_EQ(m_pDlg->result(), QDialog::Rejected);
        EXPECT_EQ(m_sandbox.ReadPasswordFile(), std::nullopt);
    }
}

// Either tip shows whole: the label is as tall as its wrapped text needs.
TEST_F(CPasswordSettingTest, TipShowsItsWholeText)
{
    Open();
    // The layout is applied while events are handled, so the label has its final size only after
    // this call; the same holds after each click below.
    QCoreApplication::processEvents();
    auto* pTip = Control<QLabel>("static1026");
    // The first round measures the tip for the unchecked box, the second the one for the checked
    // box.
    for (int nClick = 0; nClick < 2; ++nClick) {
        SCOPED_TRACE(Tip().toStdString());
        EXPECT_GE(pTip->height(), pTip->heightForWidth(pTip->width()));
        // The height test alone would also pass for a very narrow, tall label. At least half of
        // the one-line width keeps the text to about two lines.
        EXPECT_GE(pTip->width(), pTip->fontMetrics().horizontalAdvance(Tip()) / 2);
        ClickUseBox();
        QCoreApplication::processEvents();
    }
    ClickCancel();
}

TEST_F(CPasswordSettingTest, ExistingPasswordIsOfferedForChangeNotShown)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("Secret1"));
    Open();
    EXPECT_TRUE(UseBox()->isChecked());
    EXPECT_EQ(Tip(), kFillInTip);
    EXPECT_TRUE(PasswordEdit()->isEnabled());
    EXPECT_TRUE(PasswordEdit()->text().isEmpty());
    EXPECT_TRUE(ConfirmEdit()->text().isEmpty());
    // Cancel removes only a placeholder the dialog made itself; a file that was there before keeps
    // its exact content.
    ClickCancel();
    EXPECT_EQ(m_sandbox.ReadPasswordFile(), ShiftedLayout("Secret1"));
}

TEST_F(CPasswordSettingTest, BoxTogglesTipAndEditsKeepingTheTexts)
{
    Open();
    ClickUseBox();
    EXPECT_TRUE(UseBox()->isChecked());
    EXPECT_EQ(Tip(), kFillInTip);
    EXPECT_TRUE(PasswordEdit()->isEnabled());
    EXPECT_TRUE(ConfirmEdit()->isEnabled());
    // The two texts differ on purpose: switching the box off compares nothing and clears nothing,
    // it only disables the edits.
    Type(QStringLiteral("abc"), QStringLiteral("abd"));
    ClickUseBox();
    EXPECT_EQ(Tip(), kCheckBoxTip);
    EXPECT_FALSE(PasswordEdit()->isEnabled());
    EXPECT_EQ(PasswordEdit()->text(), QStringLiteral("abc"));
    EXPECT_EQ(ConfirmEdit()->text(), QStringLiteral("abd"));
    ClickCancel();
}

TEST_F(CPasswordSettingTest, RefusedEntriesWriteNothing)
{
    const struct {
        QString strPassword, strConfirm, strMessage;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("Confirm Password")},
        {QStringLiteral("abc"), {}, QStringLiteral("Confirm Password")},
        {{}, {}, QStringLiteral("Enter Password")},
    };
    // Three refused entries are tried against an empty file and against an existing password, six
    // rounds in all. The file must keep its content in each, so checking comes before writing.
    for (const QByteArray& before : {QByteArray(), ShiftedLayout("Secret1")}) {
        for (const auto& c : cases) {
            m_sandbox.WritePasswordFile(before);
            Open();
            // The box starts on or off depending on the file, so it is set rather than clicked; a
            // click would turn it off for an existing password.
            UseBox()->setChecked(true);
            Type(c.strPassword, c.strConfirm);
            ClickOk();
            EXPECT_EQ(m_prompter.TakeMessages(), QStringList{c.strMessage});
            EXPECT_TRUE(m_pDlg->isVisible()) << "the dialog stays open";
            EXPECT_EQ(m_sandbox.ReadPasswordFile(), before);
            ClickCancel();
        }
    }
}

TEST_F(CPasswordSettingTest, BoxOffAndOkRemovesThePassword)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("Secret1"));
    Open();
    // The box starts checked because a password exists, so one click turns it off, and OK then
    // deletes the file instead of storing an empty password.
    ClickUseBox();
    ClickOk();
    EXPECT_FALSE(m_pDlg->isVisible());
    EXPECT_EQ(m_sandbox.ReadPasswordFile(), std::nullopt);
    CScriptedPrompter prompter;
    CModalDriver driver([](QDialog& dlg) { dlg.reject(); });
    EXPECT_TRUE(PassLoginGate(prompter));
    EXPECT_FALSE(driver.Ran()) << "the next start does not ask";
}

TEST_F(CPasswordSettingTest, OkStoresAVerifierTheLoginAccepts)
{
    Open();
    ClickUseBox();
    Type(QStringLiteral("Secret1"), QStringLiteral("Secret1"));
    // Enter in the confirm field acts as OK, as that is the default button.
    QTest::keyClick(ConfirmEdit(), Qt::Key_Return);
    EXPECT_FALSE(m_pDlg->isVisible());
    EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
    EXPECT_TRUE(PasswordEdit()->text().isEmpty()) << "typed passwords do not outlive the dialog";
    EXPECT_TRUE(ConfirmEdit()->text().isEmpty());

    const auto stored = m_sandbox.ReadPasswordFile();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->startsWith(kVerifierMagic));
    EXPECT_FALSE(stored->contains("Secret1"));
    // The password must not be found in the shifted form either. The first two bytes of that
    // layout are left out, so the search is for the shifted text alone.
    EXPECT_FALSE(stored->contains(ShiftedLayout("Secret1").mid(2)));
    // A single entry shows that saving leaves no temporary or backup file beside the stored one.
    EXPECT_EQ(m_sandbox.Entries(), QStringList{QStringLiteral("TavimoorNMS")});

    EXPECT_TRUE(LoginPassesWith(QStringLiteral("Secret1")));
    EXPECT_FALSE(LoginPassesWith(QStringLiteral("secret1")));
}

TEST_F(CPasswordSettingTest, ChangesAnExistingPasswordModally)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("Secret1"));
    const QString strNew(99, u'n');
    CModalDriver driver([&](QDialog& dlg) {
        auto* pPassword = dlg.findChild<QLineEdit*>(QStringLiteral("edit1024"));
        auto* pConfirm = dlg.findChild<QLineEdit*>(QStringLiteral("edit1025"));
        // 100 characters are typed here and 99 below. The field drops the last one, so both texts
        // are equal and OK accepts them.
        QTest::keyClicks(pPassword, strNew + QLatin1Char('n'));
        QTest::keyClicks(pConfirm, strNew);
        QTest::keyClick(pConfirm, Qt::Key_Return);
    });
    CPasswordDlg dlg(m_prompter, nullptr);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(LoginPassesWith(strNew));
    EXPECT_FALSE(LoginPassesWith(QStringLiteral("Secret1")));
}

// Covers a missing file and an existing password, each with the box left off and turned on. In all
// four rounds the file must be afterwards as it was before.
TEST_F(CPasswordSettingTest, UnwritableFolderChangesNothing)
{
    const struct {
        std::optional<QByteArray> before;
        bool bTurnOn;
    } cases[] = {
        {std::nullopt, false},
        {std::nullopt, true},
        {ShiftedLayout("Secret1"), false},
        {ShiftedLayout("Secret1"), true},
    };
    for (const auto& c : cases) {
        if (c.before)
            m_sandbox.WritePasswordFile(*c.before);
        // The password file is written before the folder is locked, as creating it afterwards
        // would fail.
        m_sandbox.SetFolderWritable(false);
        {
            // The inner block puts the capabilities back before the folder is unlocked and cleaned
            // up. Without this object, root could write in spite of the permissions and no message
            // would appear.
            CFilePermissionsEnforced enforced;
            if (c.before) {
                ASSERT_TRUE(QFile::setPermissions(m_sandbox.PasswordFile(), QFileDevice::ReadOwner));
            }
            Open();
            EXPECT_EQ(m_prompter.TakeMessages(), QStringList{kLogonAsAdministrator});
            // The box is off even when a password exists, because the dialog could not open the
            // file for changing.
            EXPECT_FALSE(UseBox()->isChecked());
            if (c.bTurnOn) {
                ClickUseBox();
                Type(QStringLiteral("new"), QStringLiteral("new"));
            }
            ClickOk();
            EXPECT_EQ(m_prompter.TakeMessages(), QStringList{kLogonAgain});
            EXPECT_FALSE(m_pDlg->isVisible()) << "the dialog closes";
        }
        // The folder must be writable again before the file can be removed, and the removal lets
        // the next round start without one.
        m_sandbox.SetFolderWritable(true);
        EXPECT_EQ(m_sandbox.ReadPasswordFile(), c.before);
        EXPECT_EQ(m_sandbox.Entries().size(), c.before ? 1 : 0);
        QFile::remove(m_sandbox.PasswordFile());
    }
}

TEST_F(CPasswordSettingTest, MissingFileAtOkIsReported)
{
    Open();
    // The placeholder made by Open() is taken away while the dialog is open. OK expects the file
    // to be there still, so it reports the loss and doesn't create a new one.
    QFile::remove(m_sandbox.PasswordFile());
    ClickUseBox();
    Type(QStringLiteral("abc"), QStringLiteral("abc"));
    ClickOk();
    EXPECT_EQ(m_prompter.TakeMessages(), QStringList{kLogonAgain});
    EXPECT_EQ(m_sandbox.ReadPasswordFile(), std::nullopt);
}

TEST_F(CPasswordSettingTest, ControlsFollowTheTemplate)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("Secret1"));
    Open();
    // OK and Cancel are no tab stops; Enter and Esc reach them.
    EXPECT_EQ(TabChain(UseBox(), 3), (QList<QWidget*>{PasswordEdit(), ConfirmEdit(), UseBox()}));
    EXPECT_EQ(Control<QPushButton>("button1")->text(), QStringLiteral("OK"));
    EXPECT_TRUE(Control<QPushButton>("button1")->isDefault());
    EXPECT_EQ(Control<QPushButton>("button2")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(UseBox()->text(), QStringLiteral("Use Password"));
    EXPECT_EQ(PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ConfirmEdit()->echoMode(), QLineEdit::Password);
    ClickCancel();
}

} // namespace
