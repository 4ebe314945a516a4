// SPDX-License-Identifier: GPL-3.0-or-later
// The console attached to a fleet broker, as a user attaches it: two
// collectors with simulated devices on a real mosquitto (TLS, passwords, the
// ACL), the console attaching later as operator through its dialog.

#include "console_walkthrough.h"

#include "fleetbus/test_broker.h"
#include "prefs/modal_driver.h"
#include "tools/collector/collector_process.h"
#include "sim_fleet.h"
#include "platform/ui/command_actions.h"
#include "res/command_ids.h"
#include "shell/main_frame.h"
#include "support/event_wait.h"
#include "support/private_keyring.h"

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QTcpSocket>
#include <csignal>

namespace {

struct Site {
    QString strId;
    CCollectorProcess collector;
    std::unique_ptr<CSimFleet> devices;
};

class BrokerWalkthroughTest : public WalkthroughTest {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(StartPrivateKeyring(error)) << error.toStdString();
        ASSERT_TRUE(m_broker.Start(error)) << error.toStdString();
        m_strUrl = QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker.Port());
        WalkthroughTest::SetUp();
    }
    void TearDown() override
    {
        WalkthroughTest::TearDown();
        m_sites.clear();
    }

    Site& StartSite(const QString& strId, int nDevices, std::uint32_t dwSeed)
    {
        auto pSite = std::make_unique<Site>();
        pSite->strId = strId;
        const QStringList args{QStringLiteral("--mqtt"), m_strUrl, QStringLiteral("--mqtt-id"), strId,
                               QStringLiteral("--mqtt-password-file"), m_broker.WritePasswordFile(strId),
                               QStringLiteral("--mqtt-ca"), m_broker.CaFile()};
        EXPECT_TRUE(pSite->collector.Start(args)) << pSite->collector.ErrorOutput().toStdString();
        SimOptions options;
        options.wPort = pSite->collector.DevicePort();
        options.nCount = nDevices;
        options.dwSeed = dwSeed;
        options.nPorts = 2;
        options.nStatusIntervalMs = 200;
        std::vector<SimDeviceConfig> configs;
        QString error;
        EXPECT_TRUE(BuildFleetConfigs(options, std::uint32_t(QDateTime::currentSecsSinceEpoch()), configs, error));
        pSite->devices = std::make_unique<CSimFleet>(configs, options);
        pSite->devices->Start();
        m_sites.push_back(std::move(pSite));
        return *m_sites.back();
    }

    // Waits until the broker holds the retained device messages of every site.
    bool BrokerHoldsDevices(int nDevices)
    {
        CRecordingClient watcher(m_broker, QStringLiteral("operator"), QStringLiteral("watcher"));
        if (!watcher.Attach({QByteArrayLiteral("tavimoor/+/devices/+")}))
            return false;
        return WaitUntil(
            [&] {
                QSet<QByteArray> topics;
                for (const MqttMessage& message : watcher.Messages()) {
                    if (message.bRetain && !message.payload.isEmpty())
                        topics.insert(message.topic);
                }
                return topics.size() == nDevices;
            },
            20000);
    }

    void AttachAs(const QString& strUser)
    {
        const QString password = CTestBroker::Password(strUser);
        CModalDriver driver([&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("brokerUrl"))->setText(m_strUrl);
            dialog.findChild<QLineEdit*>(QStringLiteral("brokerUser"))->setText(strUser);
            dialog.findChild<QLineEdit*>(QStringLiteral("brokerPassword"))
                ->setText(QString(password.constData(), password.size()));
            dialog.findChild<QLineEdit*>(QStringLiteral("brokerCaFile"))->setText(m_broker.CaFile());
            dialog.findChild<QCheckBox*>(QStringLiteral("brokerRemember"))->setChecked(false);
            dialog.accept();
        });
        ASSERT_TRUE(Trigger(Frame().Actions(), ID_BROKER_CONNECT));
        ASSERT_EVENTUALLY(driver.Ran());
        ASSERT_TRUE(WaitUntil([&] { return Frame().IdleText() == QStringLiteral("Attached to fleet broker ") + m_strUrl; },
                              15000))
            << Frame().IdleText().toStdString();
    }

    QString CountPane() const { return Frame().findChild<QLabel*>(QStringLiteral("paneSlots"))->text(); }

    CTestBroker m_broker;
    QString m_strUrl;
    std::vector<std::unique_ptr<Site>> m_sites;
};

bool DevicePortTakesConnections(quint16 wPort)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, wPort);
    return socket.waitForConnected(2000);
}

TEST_F(BrokerWalkthroughTest, ConsoleAttachedLaterShowsTheRetainedDevicesOfTwoCollectors)
{
    StartSite(QStringLiteral("site-a"), 3, 11);
    Site& siteB = StartSite(QStringLiteral("site-b"), 2, 22);
    ASSERT_TRUE(BrokerHoldsDevices(5));
    ASSERT_TRUE(DevicePortTakesConnections(m_wPort));

    AttachAs(QStringLiteral("operator"));
    EXPECT_FALSE(DevicePortTakesConnections(m_wPort));
    ASSERT_TRUE(WaitUntil([&] { return CountPane() == QStringLiteral("5 devices"); }, 15000)) << CountPane().toStdString();
    CBrokerFleet* pFleet = Frame().BrokerMode().Fleet();
    ASSERT_NE(pFleet, nullptr);
    EXPECT_EQ(pFleet->CollectorIds().size(), 2);

    // A collector killed without a word: the broker's last will marks it offline.
    ::kill(pid_t(siteB.collector.Process().processId()), SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return pFleet->IsCollectorOffline(QStringLiteral("site-b")); }, 20000));
    EXPECT_FALSE(pFleet->IsCollectorOffline(QStringLiteral("site-a")));
    EXPECT_EQ(CountPane(), QStringLiteral("5 devices")) << "an offline collector's devices stay shown";

    ASSERT_TRUE(Trigger(Frame().Actions(), ID_BROKER_DISCONNECT));
    EXPECT_EVENTUALLY(Frame().IdleText() == QStringLiteral("Listening on port %1").arg(m_wPort));
    EXPECT_TRUE(DevicePortTakesConnections(m_wPort));
    EXPECT_EQ(CountPane(), QStringLiteral("0/256 slots"));
}

} // namespace
