// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/login_gate.h"

#include "prefs/login_dlg.h"
#include "tab_chain.h"
#include "prefs/password_record.h"

#include "file_permissions_enforced.h"
#include "modal_driver.h"
#include "support/scripted_prompter.h"
#include "system_folder_sandbox.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Puts a password file into a sandbox folder, calls the login gate and checks whether start-up may
// go on. The gate blocks while its dialog is open, so a modal driver must be created before the
// call and works the dialog from inside. The driver also tells whether a dialog appeared at all,
// which separates a file that asks for a password from one that is missing or refused outright.
// Messages go to the scripted prompter, and taking them after each attempt keeps the attempts
// apart.
const QString kInvalid = QStringLiteral("Invalid Passwd");

QLineEdit* PasswordEdit(QDialog& dlg)
{
    return dlg.findChild<QLineEdit*>(QStringLiteral("edit1024"));
}

QPushButton* Button(QDialog& dlg, const char* pszName)
{
    return dlg.findChild<QPushButton*>(QString::fromLatin1(pszName));
}

// Types the entry into edit 1024 and presses Enter where the focus is put.
void TryEntry(QDialog& dlg, const QString& strEntry, QWidget* pFocus = nullptr)
{
    QLineEdit* pEdit = PasswordEdit(dlg);
    ASSERT_NE(pEdit, nullptr);
    pEdit->clear();
    QTest::keyClicks(pEdit, strEntry);
    QWidget* pTarget = pFocus ? pFocus : pEdit;
    // The focus is moved only after typing, so Enter can be pressed on another control while the
    // entry stays in the edit.
    pTarget->setFocus();
    QTest::keyClick(pTarget, Qt::Key_Return);
}

// The sandbox and the prompter live for the whole test, so several gate calls in one test share
// the same folder and message list.
class CLoginGateTest : public ::testing::Test {
protected:
    // Refuses each wrong entry in turn, then lets the right one pass.
    void ExpectOnlyEntryPasses(const QString& strRight, const QStringList& wrongEntries)
    {
        CModalDriver driver([&](QDialog& dlg) {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Sendaric Login"));
            // All wrong entries go to the same open dialog, so a refusal neither closes it nor
            // limits the number of attempts made here. The right entry comes last and must end the
            // dialog, or the driver fails the test.
            for (const QString& strWrong : wrongEntries) {
                TryEntry(dlg, strWrong);
                EXPECT_EQ(m_prompter.TakeMessages(), QStringList{kInvalid}) << strWrong.toStdString();
                EXPECT_TRUE(dlg.isVisible());
                EXPECT_EQ(PasswordEdit(dlg)->text(), strWrong) << "the typed text stays";
            }
            TryEntry(dlg, strRight);
        });
        EXPECT_TRUE(PassLoginGate(m_prompter));
        EXPECT_TRUE(driver.Ran());
    }

    CSystemFolderSandbox m_sandbox;
    CScriptedPrompter m_prompter;
};

TEST_F(CLoginGateTest, NoFileMeansNoDialog)
{
    // The script is there for the case that a dialog does appear: it would close it, and the test
    // would fail instead of hanging.
    CModalDriver driver([](QDialog& dlg) { dlg.reject(); });
    EXPECT_TRUE(PassLoginGate(m_prompter));
    EXPECT_FALSE(driver.Ran());
}

// A file with no content still asks, unlike a missing one, and is passed by pressing Enter on an
// empty field. A single space counts as a wrong password, so entries are not trimmed.
TEST_F(CLoginGateTest, EmptyFileTakesTheEmptyPassword)
{
    m_sandbox.WritePasswordFile({});
    ExpectOnlyEntryPasses({}, {QStringLiteral("x"), QStringLiteral(" ")});
}

TEST_F(CLoginGateTest, ShiftedFileTakesExactlyItsText)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("Secret1"));
    // The wrong entries differ in the case of one letter, the case of all letters, one character
    // too few, one too many, and nothing typed. Together they rule out a comparison that ignores
    // case or looks at a prefix only.
    ExpectOnlyEntryPasses(QStringLiteral("Secret1"), {QStringLiteral("secret1"),
                                                      QStringLiteral("SECRET1"),
                                                      QStringLiteral("Secret"),
                                                      QStringLiteral("Secret12"),
                                                      {}});
}

TEST_F(CLoginGateTest, ShortShiftedFilesHoldTheEmptyPassword)
{
    // The length is passed for the one-byte file, so its content is exactly that byte. Both files
    // are too short to hold any password text and behave like the empty file.
    for (const QByteArray& file : {ShiftedLayout({}), QByteArray("\x07", 1)}) {
        m_sandbox.WritePasswordFile(file);
        ExpectOnlyEntryPasses({}, {QStringLiteral("a")});
    }
}

TEST_F(CLoginGateTest, VerifierRecordRoundTrip)
{
    QByteArray record;
    ASSERT_TRUE(BuildVerifierRecord(QStringLiteral("Tr1cky pass"), record));
    m_sandbox.WritePasswordFile(record);
    // The record must keep case and the inner space: the entry that stops before the space is
    // refused.
    ExpectOnlyEntryPasses(QStringLiteral("Tr1cky pass"), {QStringLiteral("tr1cky pass"), QStringLiteral("Tr1cky")});
}

TEST_F(CLoginGateTest, PasswordOf99BytesAndNoMore)
{
    // 99 characters are accepted both by the record builder and by the edit. The script types 100,
    // the edit drops the last, and the remaining 99 match. Key_Enter is the keypad key; the other
    // tests press Key_Return.
    const QString strPassword(99, u'z');
    QByteArray record;
    ASSERT_TRUE(BuildVerifierRecord(strPassword, record));
    m_sandbox.WritePasswordFile(record);
    CModalDriver driver([&](QDialog& dlg) {
        // A 100th character cannot be typed.
        QTest::keyClicks(PasswordEdit(dlg), strPassword + QLatin1Char('z'));
        EXPECT_EQ(PasswordEdit(dlg)->text(), strPassword);
        QTest::keyClick(PasswordEdit(dlg), Qt::Key_Enter);
    });
    EXPECT_TRUE(PassLoginGate(m_prompter));
}

// The focus is on Cancel for both entries, yet Enter checks the password each time: the wrong one
// is refused and the right one passes.
TEST_F(CLoginGateTest, EnterOnCancelRunsTheCheck)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("Secret1"));
    CModalDriver driver([&](QDialog& dlg) {
        TryEntry(dlg, QStringLiteral("wrong"), Button(dlg, "button2"));
        EXPECT_EQ(m_prompter.TakeMessages(), QStringList{kInvalid});
        EXPECT_TRUE(dlg.isVisible()) << "Enter on Cancel does not cancel";
        TryEntry(dlg, QStringLiteral("Secret1"), Button(dlg, "button2"));
    });
    EXPECT_TRUE(PassLoginGate(m_prompter));
}

TEST_F(CLoginGateTest, LoginButtonRunsTheCheck)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("Secret1"));
    CModalDriver driver([&](QDialog& dlg) {
        QTest::keyClicks(PasswordEdit(dlg), QStringLiteral("Secret1"));
        QTest::mouseClick(Button(dlg, "button1029"), Qt::LeftButton);
    });
    EXPECT_TRUE(PassLoginGate(m_prompter));
}

TEST_F(CLoginGateTest, CancelEndsStartUp)
{
    // The Cancel button, Escape and closing the window must all make the gate return false. Each
    // is tried after a refused entry, so an earlier attempt doesn't change the outcome.
    const std::function<void(QDialog&)> ways[] = {
        [](QDialog& dlg) { QTest::mouseClick(Button(dlg, "button2"), Qt::LeftButton); },
        [](QDialog& dlg) { QTest::keyClick(PasswordEdit(dlg), Qt::Key_Escape); },
        [](QDialog& dlg) { dlg.close(); },
    };
    m_sandbox.WritePasswordFile(ShiftedLayout("Secret1"));
    for (const auto& cancel : ways) {
        CModalDriver driver([&](QDialog& dlg) {
            TryEntry(dlg, QStringLiteral("wrong"));
            EXPECT_EQ(m_prompter.TakeMessages(), QStringList{kInvalid});
            cancel(dlg);
        });
        EXPECT_FALSE(PassLoginGate(m_prompter));
        EXPECT_TRUE(driver.Ran());
    }
}

TEST_F(CLoginGateTest, ControlsFollowTheTemplate)
{
    // The dialog is built directly and never run, so no password file and no driver are needed.
    CLoginDlg dlg(m_prompter);
    EXPECT_EQ(PasswordEdit(dlg)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Button(dlg, "button1029")->text(), QStringLiteral("Login"));
    EXPECT_EQ(Button(dlg, "button2")->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(Button(dlg, "button1029")->isDefault());
    // Three steps from the password edit lead through Login and Cancel back to the edit, which
    // shows that the chain is closed and has no other stop.
    EXPECT_EQ(TabChain(PasswordEdit(dlg), 3),
              (QList<QWidget*>{Button(dlg, "button1029"), Button(dlg, "button2"), PasswordEdit(dlg)}));
}

TEST_F(CLoginGateTest, FileThatCannotBeReadStopsStartUp)
{
    // A folder under the file's name exists but can't be opened as a file, which tells a failed
    // read from a missing file; a missing one would let start-up go on.
    m_sandbox.PutFolderInPlaceOfFile();
    CModalDriver driver([](QDialog& dlg) { dlg.accept(); });
    EXPECT_FALSE(PassLoginGate(m_prompter));
    EXPECT_FALSE(driver.Ran()) << "no login that can never pass";
    EXPECT_EQ(m_prompter.TakeMessages(),
              QStringList{QStringLiteral("The password file %1 cannot be read.").arg(m_sandbox.PasswordFile())});
}

// Anyone who can write the file could remove the login: it is not trusted,
// and the message names the file and how to mend it.
TEST_F(CLoginGateTest, FileOthersCanWriteStopsStartUp)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("abc"));
    // Mode 0666 lets the group and everyone else write. The content is a valid password, so the
    // refusal can only come from the permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(m_sandbox.PasswordFile()).constData(), 0666), 0);
    CModalDriver driver([](QDialog& dlg) { dlg.accept(); });
    EXPECT_FALSE(PassLoginGate(m_prompter));
    EXPECT_FALSE(driver.Ran());
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(m_sandbox.PasswordFile())) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("chmod 644 ") + m_sandbox.PasswordFile()))
        << messages[0].toStdString();
}

TEST_F(CLoginGateTest, FileWithoutReadPermissionStopsStartUp)
{
    m_sandbox.WritePasswordFile({});
    ASSERT_TRUE(QFile::setPermissions(m_sandbox.PasswordFile(), QFileDevice::Permissions()));
    // Root would read the file in spite of its empty permissions. The object is declared in the
    // test body, so the capabilities are back before the sandbox is destroyed.
    CFilePermissionsEnforced enforced;
    EXPECT_FALSE(PassLoginGate(m_prompter));
    EXPECT_EQ(m_prompter.TakeMessages().size(), 1);
}

TEST_F(CLoginGateTest, DamagedFileStopsStartUp)
{
    // The magic marks the content as a verifier record, but what follows is no usable one. The
    // gate reports damage and does not fall back to reading the bytes as another layout.
    m_sandbox.WritePasswordFile(QByteArray(kVerifierMagic) + "not a hash");
    EXPECT_FALSE(PassLoginGate(m_prompter));
    EXPECT_EQ(m_prompter.TakeMessages(),
              QStringList{QStringLiteral("The password file %1 is damaged.").arg(m_sandbox.PasswordFile())});
}

} // namespace
