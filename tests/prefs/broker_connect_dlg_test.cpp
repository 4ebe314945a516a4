// SPDX-License-Identifier: GPL-3.0-or-later
// Connect to Fleet Broker: what the dialog lets through, what it refuses
// with a message, and what it says when the secret store cannot be used.

#include "prefs/broker_connect_dlg.h"

#include "support/scripted_prompter.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Exercises the broker connection dialog without a broker or a real secret store: the stored
// settings and the state of the store are passed in, and a scripted prompter records messages and
// answers questions. A test fills the fields by object name, calls accept() and reads back the
// dialog's result, settings and password. Refused input has to leave the dialog open, while
// accepted input has to come back normalised.
class CBrokerConnectDlgTest : public ::testing::Test {
protected:
    std::unique_ptr<CBrokerConnectDlg> Make(const BrokerSettings& settings = {}, const BrokerSecretProbe& probe = {})
    {
        auto pDialog = std::make_unique<CBrokerConnectDlg>(m_prompter, settings, probe);
        pDialog->show();
        return pDialog;
    }
    static QLineEdit& Edit(QDialog& dialog, const char* szName)
    {
        auto* pEdit = dialog.findChild<QLineEdit*>(QLatin1String(szName));
        EXPECT_NE(pEdit, nullptr) << szName;
        return *pEdit;
    }
    static void Fill(QDialog& dialog, const QString& url, const QString& user, const QString& password,
                     const QString& ca = {})
    {
        Edit(dialog, "brokerUrl").setText(url);
        Edit(dialog, "brokerUser").setText(user);
        Edit(dialog, "brokerPassword").setText(password);
        Edit(dialog, "brokerCaFile").setText(ca);
    }
    QString CaFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("ca.crt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // A readable file is all the dialog asks for here, so the header line of a certificate is
        // enough. The file is closed on return, before a test uses the path.
        file.write("-----BEGIN CERTIFICATE-----\n");
        return path;
    }

    CScriptedPrompter m_prompter;
    QTemporaryDir m_dir;
};

TEST_F(CBrokerConnectDlgTest, RefusesWhatCannotBeUsedWithAMessageAndStaysOpen)
{
    struct Case {
        const char* szUrl;
        const char* szUser;
        const char* szPassword;
        const char* szCa;
        const char* szMessagePart;
    };
    // Each row breaks one rule. A login inside the URL is refused like a wrong scheme or a path,
    // and 65536 is one above the highest port. The last two rows use a valid mqtts URL, so only
    // the CA file or the missing user can be the reason.
    const Case cases[] = {
        {"", "", "", "", "The broker URL is not usable"},
        {"http://broker:1883", "op", "pw", "", "is not mqtt://"},
        {"mqtt://op:pw@broker:1883", "", "", "", "is not mqtt://"},
        {"mqtt://broker:65536", "", "", "", "bad port"},
        {"mqtt://broker:1883/path", "", "", "", "is not mqtt://"},
        {"mqtts://127.0.0.1:8883", "op", "pw", "/nonexistent/ca.crt", "is not a readable file"},
        {"mqtts://127.0.0.1:8883", "", "pw", "", "A password needs a user."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szUrl);
        // A fresh dialog for each row keeps the fields and the result of one case out of the next.
        auto pDialog = Make();
        Fill(*pDialog, QLatin1String(c.szUrl), QLatin1String(c.szUser), QLatin1String(c.szPassword),
             QLatin1String(c.szCa));
        pDialog->accept();
        EXPECT_EQ(pDialog->result(), QDialog::Rejected);
        // Rejected is also the result of a dialog that was never finished, so only its visibility
        // shows that it stayed open.
        EXPECT_TRUE(pDialog->isVisible());
        const QStringList messages = m_prompter.TakeMessages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.szMessagePart))) << messages[0].toStdString();
        // Matters for the row with op:pw@ in its URL: a message that quoted the URL unchanged
        // would show the password.
        EXPECT_FALSE(messages[0].contains(QStringLiteral("pw@"))) << "no password in a message";
    }
}

TEST_F(CBrokerConnectDlgTest, TakesTheLoginAndKeepsTheCaFileForMqttsOnly)
{
    const QString ca = CaFile();
    auto pDialog = Make();
    // The blanks around the URL are trimmed, while the brackets of the IPv6 address belong to it
    // and stay.
    Fill(*pDialog, QStringLiteral("  mqtts://[::1]:8883 "), QStringLiteral("operator"), QStringLiteral("s3cret"), ca);
    pDialog->accept();
    ASSERT_EQ(pDialog->result(), QDialog::Accepted);
    EXPECT_EQ(pDialog->Settings().strUrl, QStringLiteral("mqtts://[::1]:8883"));
    EXPECT_EQ(pDialog->Settings().strUser, QStringLiteral("operator"));
    EXPECT_EQ(pDialog->Settings().strCaFile, ca);
    EXPECT_EQ(pDialog->Password(), QStringLiteral("s3cret"));
    EXPECT_TRUE(pDialog->PasswordTyped());
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());

    // Plain MQTT: the CA field is off and nothing of it is kept.
    pDialog = Make();
    Fill(*pDialog, QStringLiteral("mqtt://localhost:1883"), QStringLiteral("operator"), QStringLiteral("s3cret"), ca);
    // The field follows the scheme as the URL changes. Text can still be set from code while it is
    // disabled, so accept() has to drop the path and not rely on an empty field.
    EXPECT_FALSE(Edit(*pDialog, "brokerCaFile").isEnabled());
    pDialog->accept();
    ASSERT_EQ(pDialog->result(), QDialog::Accepted);
    EXPECT_TRUE(pDialog->Settings().strCaFile.isEmpty());
    EXPECT_TRUE(m_prompter.TakeQuestions().isEmpty()) << "loopback needs no warning";
}

TEST_F(CBrokerConnectDlgTest, AsksBeforeSendingAPasswordUnencryptedToAnotherMachine)
{
    for (bool bYes : {false, true}) {
        auto pDialog = Make();
        // Three things together lead to the question: no TLS, a host other than this machine, and
        // a password. The loopback login in the test above is accepted without one.
        Fill(*pDialog, QStringLiteral("mqtt://broker.example.net:1883"), QStringLiteral("operator"),
             QStringLiteral("s3cret"));
        // The answer has to be ready beforehand, because the question is asked inside accept().
        m_prompter.AnswerYesNo(bYes);
        pDialog->accept();
        const QStringList questions = m_prompter.TakeQuestions();
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains(QStringLiteral("unencrypted")));
        // A No leaves the dialog unaccepted, so the password is not passed on for connecting.
        EXPECT_EQ(pDialog->result(), bYes ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(CBrokerConnectDlgTest, AnEmptyFieldKeepsTheRememberedPasswordOfTheSameLoginOnly)
{
    BrokerSettings stored;
    stored.strUrl = QStringLiteral("mqtts://127.0.0.1:8883");
    stored.strUser = QStringLiteral("operator");
    // Holds the state, the remembered password and the error text, in that order; the text is
    // empty because the store works.
    const BrokerSecretProbe remembered{BrokerSecretProbe::State::Remembered, QStringLiteral("kept"), {}};

    auto pDialog = Make(stored, remembered);
    EXPECT_EQ(Edit(*pDialog, "brokerPassword").placeholderText(), QStringLiteral("(remembered)"));
    EXPECT_TRUE(Edit(*pDialog, "brokerPassword").text().isEmpty()) << "the kept password is never shown";
    pDialog->accept();
    ASSERT_EQ(pDialog->result(), QDialog::Accepted);
    // URL and user are unchanged, so the empty field stands for the remembered password.
    // PasswordTyped() stays false, which lets the caller tell it from a new one.
    EXPECT_EQ(pDialog->Password(), QStringLiteral("kept"));
    EXPECT_FALSE(pDialog->PasswordTyped());

    // Another user: the remembered password is not theirs.
    pDialog = Make(stored, remembered);
    // Only the user changes. The dialog still accepts, since a user without a password is allowed,
    // but the password kept for operator must not go out under admin.
    Edit(*pDialog, "brokerUser").setText(QStringLiteral("admin"));
    pDialog->accept();
    ASSERT_EQ(pDialog->result(), QDialog::Accepted);
    EXPECT_TRUE(pDialog->Password().isEmpty());
}

TEST_F(CBrokerConnectDlgTest, SaysSoWhenTheSecretStoreCannotBeUsed)
{
    BrokerSettings stored;
    // The stored wish to remember is on in both halves of the test, so the differing check box can
    // only come from the state of the store.
    stored.bRememberPassword = true;
    auto pDialog = Make(stored, {BrokerSecretProbe::State::Unavailable, {}, QStringLiteral("no secret service")});
    auto* pRemember = pDialog->findChild<QCheckBox*>(QStringLiteral("brokerRemember"));
    auto* pNote = pDialog->findChild<QLabel*>(QStringLiteral("brokerStoreNote"));
    ASSERT_TRUE(pRemember && pNote);
    EXPECT_FALSE(pRemember->isEnabled());
    EXPECT_FALSE(pRemember->isChecked());
    // A child widget is visible only inside a shown window, so this relies on Make() showing the
    // dialog.
    EXPECT_TRUE(pNote->isVisible());
    EXPECT_TRUE(pNote->text().contains(QStringLiteral("no secret service")));
    EXPECT_TRUE(pNote->text().contains(QStringLiteral("asked at each connect")));

    // The assignment destroys the first dialog and its children, so the note and the check box
    // have to be looked up again in the new one.
    pDialog = Make(stored, {});
    pNote = pDialog->findChild<QLabel*>(QStringLiteral("brokerStoreNote"));
    EXPECT_FALSE(pNote->isVisible());
    EXPECT_TRUE(pDialog->findChild<QCheckBox*>(QStringLiteral("brokerRemember"))->isChecked());
}

} // namespace
