// SPDX-License-Identifier: GPL-3.0-or-later
// The main frame attached to a real mosquitto (TLS, passwords, the ACL) with
// the broker password in a real secret store: the device port closes while
// attached and opens again after, the state shows in the status bar, and the
// password is kept in the secret store and nowhere in the settings.

#include "shell_fixture.h"

#include "fleetbus/test_broker.h"
#include "prefs/modal_driver.h"
#include "platform/core/keychain_secret_store.h"
#include "res/command_ids.h"
#include "shell/shell_hooks.h"
#include "settings/broker_setting.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/private_keyring.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QDockWidget>
#include <QLineEdit>
#include <QTcpSocket>

namespace {

// Drives the main frame between listening for devices itself and being attached to a test broker.
// Attachment is reached in three ways: through the connect dialog, from broker settings stored
// before the frame is made, and from start options set before Create. Each way is judged by the
// frame's idle text and by a real TCP connection to the device port, which this probe gives up to
// two seconds. The fixture starts a private keyring and the broker first, so a test only has to
// prepare its settings and then make the frame.
bool PortTakesConnections(quint16 wPort)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, wPort);
    return socket.waitForConnected(2000);
}

// Every file of the case's settings folder holding the text.
QStringList SettingsFilesHolding(const QString& text)
{
    // The search compares raw UTF-8 bytes. Text that the settings format escapes, such as quotes
    // or non-ASCII letters, would not be found, so it suits plain ASCII values only.
    QStringList found;
    QDirIterator files(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            found << file.fileName();
    }
    return found;
}

class CBrokerModeTest : public CShellFixture {
protected:
    void SetUp() override
    {
        CShellFixture::SetUp();
        QString error;
        // Comes before any secret is read or written, so that the tests work on the private
        // keyring.
        ASSERT_TRUE(StartPrivateKeyring(error)) << error.toStdString();
        ASSERT_TRUE(m_broker.Start(error)) << error.toStdString();
        // The port is asked for only once the broker has started.
        m_strUrl = QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker.Port());
        // The port the frame is expected to listen on whenever it is not attached.
        m_wDevicePort = quint16(ReadSettingNumber(Setting::ListeningPort));
    }

    // Only builds the settings; nothing is stored until a test passes them to WriteBrokerSettings.
    BrokerSettings Stored(bool bAttached) const
    {
        BrokerSettings settings;
        settings.strUrl = m_strUrl;
        settings.strUser = QStringLiteral("operator");
        settings.strCaFile = m_broker.CaFile();
        settings.bAttached = bAttached;
        return settings;
    }
    // Writes the secret when a text is given and reads it otherwise. An empty return means that no
    // answer came within 15 seconds, while a failed request returns a result whose outcome is not
    // Done.
    std::optional<SecretResult> Secret(const QString& user, std::optional<QString> write = std::nullopt)
    {
        // Shared with the callback, because an answer that arrives after the wait has run out
        // would otherwise write to a local that is gone.
        auto pResult = std::make_shared<std::optional<SecretResult>>();
        auto keep = [pResult](const SecretResult& result) { *pResult = result; };
        const QString key = BrokerSecretKey(m_strUrl, user);
        if (write)
            m_secrets.Write(key, *write, &m_context, keep);
        else
            m_secrets.Read(key, &m_context, keep);
        WaitUntil([&] { return pResult->has_value(); }, 15000);
        return *pResult;
    }
    QString Attached() const { return QStringLiteral("Attached to fleet broker ") + m_strUrl; }
    // Waits for the idle text first, as the sign that the change back is complete, and only then
    // probes the port and the fleet pointer once each.
    void ExpectLocalAgain()
    {
        EXPECT_EVENTUALLY(m_pFrame->IdleText() == QStringLiteral("Listening on port %1").arg(m_wDevicePort));
        EXPECT_TRUE(PortTakesConnections(m_wDevicePort));
        EXPECT_EQ(m_pFrame->BrokerMode().Fleet(), nullptr);
    }

    CTestBroker m_broker;
    QString m_strUrl;
    quint16 m_wDevicePort = 0;
    CKeychainSecretStore m_secrets{QStringLiteral("TavimoorNMS")};
    QObject m_context;
};

TEST_F(CBrokerModeTest, ConnectAttachesInsteadOfListeningAndDisconnectListensAgain)
{
    MakeFrame();
    // The starting point: the port is open now, so a refusal later on is the effect of attaching.
    ASSERT_TRUE(PortTakesConnections(m_wDevicePort));
    const QString password = CTestBroker::Password(QStringLiteral("operator"));
    // In place before the command is triggered, so that it is there to fill in the dialog when it
    // opens.
    CModalDriver driver([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("brokerUrl"))->setText(m_strUrl);
        dialog.findChild<QLineEdit*>(QStringLiteral("brokerUser"))->setText(QStringLiteral("operator"));
        // A copy: the edit overwrites the storage its text shares when it goes.
        dialog.findChild<QLineEdit*>(QStringLiteral("brokerPassword"))
            ->setText(QString(password.constData(), password.size()));
        dialog.findChild<QLineEdit*>(QStringLiteral("brokerCaFile"))->setText(m_broker.CaFile());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>(QStringLiteral("brokerRemember"))->isChecked());
        dialog.accept();
    });
    EXPECT_FALSE(FrameAction(ID_BROKER_DISCONNECT)->isEnabled());
    FrameAction(ID_BROKER_CONNECT)->trigger();
    ASSERT_EVENTUALLY(driver.Ran());
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->IdleText() == Attached(); }, 15000))
        << m_pFrame->IdleText().toStdString();
    EXPECT_TRUE(m_pFrame->TrayIcon().Tip().contains(Attached()));
    // Devices report to their collectors now: the device port is closed.
    EXPECT_FALSE(m_pFrame->Link().GetListenResult().bListening);
    EXPECT_FALSE(PortTakesConnections(m_wDevicePort));
    // The idle refresh keeps the broker's state, not the closed port's.
    m_pFrame->UpdateCommandStates();
    DrainEvents();
    EXPECT_EQ(m_pFrame->IdleText(), Attached());
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());

    // The password is in the secret store, and nowhere in the settings.
    const std::optional<SecretResult> kept = Secret(QStringLiteral("operator"));
    // Separates a request that never answered from one that answered with an error.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->outcome, SecretResult::Outcome::Done) << kept->strError.toStdString();
    EXPECT_EQ(kept->strSecret, password);
    // The URL must be found, which proves that the search reaches the broker settings. Without
    // this, finding no password in the next check would mean nothing.
    EXPECT_FALSE(SettingsFilesHolding(m_strUrl).isEmpty());
    EXPECT_TRUE(SettingsFilesHolding(password).isEmpty()) << SettingsFilesHolding(password).join(u' ').toStdString();
    EXPECT_TRUE(ReadBrokerSettings().bAttached);

    ASSERT_TRUE(FrameAction(ID_BROKER_DISCONNECT)->isEnabled());
    FrameAction(ID_BROKER_DISCONNECT)->trigger();
    ExpectLocalAgain();
    // Disconnecting also clears the stored flag, which is what would attach the frame again at the
    // next start.
    EXPECT_FALSE(ReadBrokerSettings().bAttached);
}

TEST_F(CBrokerModeTest, TheLastRunsBrokerIsAttachedAtStartWithTheRememberedPasswordAndSurvivesARestart)
{
    // The settings and the password both have to be stored before MakeFrame, because the frame
    // decides while it starts whether to listen or attach.
    ASSERT_TRUE(WriteBrokerSettings(Stored(true)));
    const std::optional<SecretResult> written = Secret(QStringLiteral("operator"),
                                                       CTestBroker::Password(QStringLiteral("operator")));
    ASSERT_TRUE(written && written->outcome == SecretResult::Outcome::Done);
    MakeFrame();
    // Not even briefly listening.
    EXPECT_FALSE(m_pFrame->Link().GetListenResult().bListening);
    EXPECT_FALSE(PortTakesConnections(m_wDevicePort));
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->IdleText() == Attached(); }, 15000))
        << m_pFrame->IdleText().toStdString();
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());

    m_broker.Stop();
    // The reason in the parentheses is left open: only the text before it and the ending "):
    // trying again" are checked.
    const QString lost = QStringLiteral("Fleet broker %1 lost (").arg(m_strUrl);
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->IdleText().startsWith(lost); }, 15000))
        << m_pFrame->IdleText().toStdString();
    EXPECT_TRUE(m_pFrame->IdleText().endsWith(QStringLiteral("): trying again")));
    EXPECT_FALSE(PortTakesConnections(m_wDevicePort)) << "a lost broker does not reopen the device port";
    QString error;
    // m_strUrl is not built again, so the last check holds only if the broker comes back on the
    // same port.
    ASSERT_TRUE(m_broker.Restart(error)) << error.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return m_pFrame->IdleText() == Attached(); }, 15000))
        << m_pFrame->IdleText().toStdString();
}

TEST_F(CBrokerModeTest, WithoutARememberedPasswordTheLoginIsAskedAndCancellingWorksLocally)
{
    // The secret's key is made from the URL and the user, and no password was written for this
    // user, so the lookup has nothing to find.
    BrokerSettings settings = Stored(true);
    settings.strUser = QStringLiteral("nobody-remembered");
    ASSERT_TRUE(WriteBrokerSettings(settings));
    QString shownUser;
    // Set up before MakeFrame, since it is the start itself that asks for the login.
    CModalDriver driver([&](QDialog& dialog) {
        shownUser = dialog.findChild<QLineEdit*>(QStringLiteral("brokerUser"))->text();
        dialog.reject();
    });
    MakeFrame();
    ASSERT_EVENTUALLY(driver.Ran());
    // The stored user name must already be filled in when the dialog asks for the password.
    EXPECT_EQ(shownUser, settings.strUser);
    ExpectLocalAgain();
}

TEST_F(CBrokerModeTest, StartOptionsAttachForTheRunWithAPasswordFileOnlyItsOwnerMayRead)
{
    const QString strFile = m_broker.WritePasswordFile(QStringLiteral("operator"));
    UseFakeGroupBar();
    // The frame is made by hand here because SetBrokerStart has to come between the constructor
    // and Create.
    m_pFrame = std::make_unique<CMainFrame>(m_prompter, m_templates, m_hooks);
    // The user is left empty and the frame must still attach; the second start below names the
    // user.
    m_pFrame->SetBrokerStart({m_strUrl, QString(), strFile, m_broker.CaFile()});
    ASSERT_TRUE(m_pFrame->Create());
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->IdleText() == Attached(); }, 15000))
        << m_pFrame->IdleText().toStdString();
    EXPECT_FALSE(PortTakesConnections(m_wDevicePort));
    // Attached while the frame was made: one group bar, over the broker's devices.
    EXPECT_EQ(m_pFrame->findChildren<QDockWidget*>(QStringLiteral("groupBar")).size(), 1);
    EXPECT_EQ(m_pFrame->GroupTree(), &m_tree);
    // For this run only: the next start is local.
    EXPECT_FALSE(ReadBrokerSettings().bAttached);
    // Dropped explicitly, because assigning a new frame would construct it while the old one is
    // still alive and attached.
    m_pFrame.reset();

    // A password file others may read is refused, and the console works locally.
    ASSERT_TRUE(QFile::setPermissions(strFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    m_pFrame = std::make_unique<CMainFrame>(m_prompter, m_templates, m_hooks);
    m_pFrame->SetBrokerStart({m_strUrl, QStringLiteral("operator"), strFile, m_broker.CaFile()});
    ASSERT_TRUE(m_pFrame->Create());
    // Taken directly after Create with no wait, so the refusal has to be reported before Create
    // returns.
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("chmod 600"))) << messages[0].toStdString();
    // The message may name the remedy but must not quote the password from the file.
    EXPECT_FALSE(messages[0].contains(CTestBroker::Password(QStringLiteral("operator"))));
    ExpectLocalAgain();
}

} // namespace

namespace {

TEST_F(CBrokerModeTest, TheListeningOptionsWaitWhileAttached)
{
    // Puts the default dialog hook in place for this command. It has to happen before the frame is
    // constructed with m_hooks.
    m_hooks.settingsDialogs[ID_COMMUNICATION] = DefaultShellHooks().settingsDialogs[ID_COMMUNICATION];
    const QString strFile = m_broker.WritePasswordFile(QStringLiteral("operator"));
    m_pFrame = std::make_unique<CMainFrame>(m_prompter, m_templates, m_hooks);
    m_pFrame->SetBrokerStart({m_strUrl, QString(), strFile, m_broker.CaFile()});
    ASSERT_TRUE(m_pFrame->Create());
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->IdleText() == Attached(); }, 15000))
        << m_pFrame->IdleText().toStdString();
    // Communication Options could open the device port again behind the broker's back.
    EXPECT_FALSE(FrameAction(ID_COMMUNICATION)->isEnabled());
    FrameAction(ID_BROKER_DISCONNECT)->trigger();
    ExpectLocalAgain();
    // Enabled again once the frame listens by itself, so the lock lasts only as long as the
    // attachment.
    EXPECT_TRUE(FrameAction(ID_COMMUNICATION)->isEnabled());
}

} // namespace
