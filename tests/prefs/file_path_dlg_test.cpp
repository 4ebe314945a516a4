// SPDX-License-Identifier: GPL-3.0-or-later
// File Path Setting: the shown and stored forms of the folder, Browse
// through the scripted folder browser, and what OK and Cancel store.

#include "prefs/file_path_dlg.h"

#include "settings/settings_keys.h"
#include "stored_settings.h"
#include "support/scripted_prompter.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how the folder moves between its two forms: the store keeps it with a closing separator,
// the field shows it without one, and the root is a lone separator in both. Each test prepares the
// store, opens the dialog, and may script the answer of the folder browser before clicking Browse.
// A chosen folder goes into the field only; OK carries it to the store, and Cancel drops it. Paths
// are built from the platform's separator, so the expectations don't depend on which one it is.
const QString kSep = QDir::separator();

class CFilePathDlgTest : public ::testing::Test {
protected:
    void Open()
    {
        // When a dialog is already open, the new one is built before the assignment destroys the
        // old one, so the two exist together for a moment.
        m_pDlg = std::make_unique<CFilePathDlg>(m_prompter);
        m_pDlg->show();
    }
    QLineEdit* PathEdit() { return m_pDlg->findChild<QLineEdit*>(QStringLiteral("edit1018")); }
    void Click(const char* szName)
    {
        auto* pButton = m_pDlg->findChild<QPushButton*>(QString::fromLatin1(szName));
        // A fatal assertion leaves only this helper, not the test that called it; the null check
        // keeps mouseClick from getting a null button.
        ASSERT_NE(pButton, nullptr) << szName;
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    QString Stored() const { return ReadSettingText(Setting::DefaultFilePath); }

    CScriptedPrompter m_prompter;
    std::unique_ptr<CFilePathDlg> m_pDlg;
};

// The field shows the current folder as it is, and OK adds the separator: with a slash, /tmp/work
// would be stored as /tmp/work/.
TEST_F(CFilePathDlgTest, NothingStoredShowsTheCurrentFolderAndOkStoresItWithASeparator)
{
    Open();
    EXPECT_EQ(m_pDlg->windowTitle(), QStringLiteral("File Path Setting"));
    ASSERT_NE(PathEdit(), nullptr);
    EXPECT_EQ(PathEdit()->text(), QDir::currentPath());
    Click("button1");
    EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(), QDir::currentPath() + kSep);
}

TEST_F(CFilePathDlgTest, OkWithoutBrowsingStoresTheSameTextAgain)
{
    // With a slash this is /srv/captures/, shown as /srv/captures. OK adds the separator again, so
    // opening and confirming repeatedly neither loses nor doubles it.
    const QString strStored = kSep + QStringLiteral("srv") + kSep + QStringLiteral("captures") + kSep;
    WriteSettingText(Setting::DefaultFilePath, strStored);
    Open();
    EXPECT_EQ(PathEdit()->text(), kSep + QStringLiteral("srv") + kSep + QStringLiteral("captures"));
    Click("button1");
    EXPECT_EQ(Stored(), strStored);
}

// The browser starts in the folder shown; the root is stored as one
// separator, as it is shown.
TEST_F(CFilePathDlgTest, BrowserStartsAtTheShownFolderAndTheChoiceIsStoredWithOneSeparator)
{
    const struct {
        QString strPicked;
        QString strStored;
    } cases[] = {
        {kSep + QStringLiteral("home") + kSep + QStringLiteral("logs"),
         kSep + QStringLiteral("home") + kSep + QStringLiteral("logs") + kSep},
        {kSep, kSep},
    };
    // The store is kept between the rounds. The first browser therefore starts in the current
    // folder, and the second in the logs folder that the first round stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strPicked.toStdString());
        Open();
        const QString strShown = PathEdit()->text();
        // The answer must be set before the click, because the browser is asked and answered while
        // the click is being handled.
        m_prompter.AnswerFolder(c.strPicked);
        Click("button1019");
        EXPECT_EQ(m_prompter.FolderTitles().last(),
                  QStringLiteral("Please select a Directory to save DataScope files"));
        EXPECT_EQ(m_prompter.FolderStarts().last(), strShown);
        EXPECT_EQ(PathEdit()->text(), c.strPicked);
        Click("button1");
        EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
        EXPECT_EQ(Stored(), c.strStored);
    }
}

TEST_F(CFilePathDlgTest, CancelledBrowserChangesNothing)
{
    WriteSettingText(Setting::DefaultFilePath, kSep + QStringLiteral("data") + kSep);
    Open();
    // An empty optional stands for a browser closed without a choice; the field then keeps its
    // text instead of becoming empty.
    m_prompter.AnswerFolder(std::nullopt);
    Click("button1019");
    EXPECT_EQ(PathEdit()->text(), kSep + QStringLiteral("data"));
}

// The first half starts with an empty store and shows that no entry is created; the second starts
// with a stored folder and shows that it isn't replaced.
TEST_F(CFilePathDlgTest, CancelAfterBrowsingLeavesTheStoreAsItWas)
{
    Open();
    m_prompter.AnswerFolder(kSep + QStringLiteral("elsewhere"));
    Click("button1019");
    Click("button2");
    EXPECT_EQ(m_pDlg->result(), QDialog::Rejected);
    EXPECT_TRUE(StoredSettingNames().isEmpty());

    WriteSettingText(Setting::DefaultFilePath, kSep + QStringLiteral("kept") + kSep);
    Open();
    m_prompter.AnswerFolder(kSep + QStringLiteral("elsewhere"));
    Click("button1019");
    Click("button2");
    EXPECT_EQ(Stored(), kSep + QStringLiteral("kept") + kSep);
}

// Backspace is tried as well as letters, since a field that only filtered characters could still
// be shortened.
TEST_F(CFilePathDlgTest, FieldTakesNoTyping)
{
    Open();
    const QString strShown = PathEdit()->text();
    QTest::keyClicks(PathEdit(), QStringLiteral("abc"));
    QTest::keyClick(PathEdit(), Qt::Key_Backspace);
    EXPECT_EQ(PathEdit()->text(), strShown);
}

TEST_F(CFilePathDlgTest, StoredRootShowsAsTheRootAndAnEmptyPathIsRefused)
{
    // Removing the closing separator from the root would leave nothing, so the root is shown
    // unchanged.
    WriteSettingText(Setting::DefaultFilePath, kSep);
    Open();
    EXPECT_EQ(PathEdit()->text(), kSep);
    // The field ignores keys, but clear() works from code, which makes it the way to reach the
    // check for an empty path.
    PathEdit()->clear();
    Click("button1");
    EXPECT_EQ(m_prompter.TakeMessages(), QStringList{QStringLiteral("Please enter default file path")});
    EXPECT_TRUE(m_pDlg->isVisible());
    EXPECT_EQ(Stored(), kSep);
}

} // namespace
