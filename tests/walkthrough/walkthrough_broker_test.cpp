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
#include "devlink/device_text.h"
#include "fleet/device_event_history.h"
#include "overview/group_tree_dlg.h"
#include "overview/overview_model.h"
#include "overview/overview_view.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QMenu>
#include <QTcpSocket>
#include <QTest>
#include <QTreeView>
#include <QTreeWidgetItem>
#include <csignal>

namespace {

// Runs collectors with simulated devices against a real broker and checks what the console shows
// of devices that reach it through that broker. The fixture brings up keyring and broker before
// the console, and StartSite adds a collector and points a fleet at its device port. The tests
// wait in BrokerHoldsDevices before AttachAs, so the retained state is there when the console
// comes. Devices are matched by MAC, since names may repeat between sites. In a Site the fleet is
// declared last and so destroyed first, before the collector it reports to.
struct Site {
    QString strId;
    CCollectorProcess collector;
    std::unique_ptr<CSimFleet> devices;
};

class CBrokerWalkthroughTest : public CWalkthroughTest {
protected:
    void SetUp() override
    {
        QString error;
        // A failure here returns before the base SetUp has made a console. TearDown still runs
        // then and copes with the missing application object.
        ASSERT_TRUE(StartPrivateKeyring(error)) << error.toStdString();
        ASSERT_TRUE(m_broker.Start(error)) << error.toStdString();
        // Built once the broker has its port. The same text goes into the dialog and is later
        // expected in the status line, so both must match exactly.
        m_strUrl = QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker.Port());
        CWalkthroughTest::SetUp();
    }
    void TearDown() override
    {
        // The console goes first, then the sites; the broker, a member, outlives both.
        CWalkthroughTest::TearDown();
        m_sites.clear();
    }

    Site& StartSite(const QString& strId, int nDevices, std::uint32_t dwSeed)
    {
        auto pSite = std::make_unique<Site>();
        pSite->strId = strId;
        // A fatal assertion needs a function that returns void. This one returns a reference, so a
        // failure is recorded and the set-up goes on.
        EXPECT_TRUE(pSite->collector.Start(m_broker.CollectorArgs(strId)))
            << pSite->collector.ErrorOutput().toStdString();
        SimOptions options;
        // The devices report to the collector, not to the console's m_wPort. The port is read
        // after the collector has started.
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
        // pSite is empty after the move, so the reference comes from the list. It stays valid
        // while more sites are added, because the list holds pointers.
        return *m_sites.back();
    }

    // Waits until the collectors have published every device (retained, so
    // a console attaching later gets them from the broker).
    bool BrokerHoldsDevices(int nDevices)
    {
        // A separate client looks at the broker directly, so the wait does not depend on the
        // console under test.
        CRecordingClient watcher(m_broker, QStringLiteral("operator"), QStringLiteral("watcher"));
        if (!watcher.Attach({QByteArrayLiteral("tavimoor/+/devices/+")}))
            return false;
        return WaitUntil(
            [&] {
                // Topics are gathered in a set, since a device that publishes repeatedly must
                // count once. Empty payloads are passed over: in MQTT they clear a retained
                // message. Sites of 3 and 2 devices give 5 topics.
                QSet<QByteArray> topics;
                for (const MqttMessage& message : watcher.Messages()) {
                    if (!message.payload.isEmpty())
                        topics.insert(message.topic);
                }
                // The match is exact, so one topic too many also runs into the 20 s limit and
                // returns false.
                return topics.size() == nDevices;
            },
            20000);
    }

    void AttachAs(const QString& strUser, bool bRemember = false)
    {
        const QString password = CTestBroker::Password(strUser);
        // Set up before the command is triggered, because it fills in and accepts the dialog that
        // the command opens.
        CModalDriver driver([&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("brokerUrl"))->setText(m_strUrl);
            dialog.findChild<QLineEdit*>(QStringLiteral("brokerUser"))->setText(strUser);
            dialog.findChild<QLineEdit*>(QStringLiteral("brokerPassword"))
                ->setText(QString(password.constData(), password.size()));
            dialog.findChild<QLineEdit*>(QStringLiteral("brokerCaFile"))->setText(m_broker.CaFile());
            dialog.findChild<QCheckBox*>(QStringLiteral("brokerRemember"))->setChecked(bRemember);
            dialog.accept();
        });
        // A failed assertion leaves AttachAs but not the calling test, which then fails at its own
        // next check.
        ASSERT_TRUE(Trigger(Frame().Actions(), ID_BROKER_CONNECT));
        ASSERT_EVENTUALLY(driver.Ran());
        // Accepting the dialog does not yet mean attached; the status line naming this broker
        // does.
        ASSERT_TRUE(WaitUntil(
            [&] { return Frame().IdleText() == QStringLiteral("Attached to fleet broker ") + m_strUrl; }, 15000))
            << Frame().IdleText().toStdString();
    }

    QString CountPane() const { return Frame().findChild<QLabel*>(QStringLiteral("paneSlots"))->text(); }

    // The All Devices list, opened as the user does.
    CTavimoorNMSView* AllDevices()
    {
        // Reached through the command and then through the template's first document. The result
        // is nullptr when no document opened or its view has another type.
        EXPECT_TRUE(Trigger(Frame().Actions(), ID_ALL_DEVICES));
        const auto& docs = Frame().Templates().At(kAllDevicesTemplatePosition)->Documents();
        return docs.empty() ? nullptr : dynamic_cast<CTavimoorNMSView*>(docs.front()->FirstView());
    }
    // The list's row texts in a column, by the devices' MACs (the two
    // collectors' simulators may give the same names).
    static QMap<QString, QString> ColumnByMac(const CTavimoorNMSView& list, int nColumn)
    {
        // Missing MACs read as an empty string from the map, so a comparison against an expected
        // text fails instead of crashing. Two rows with the same MAC would leave one entry.
        QMap<QString, QString> texts;
        for (int i = 0; i < list.GetItemCount(); ++i)
            texts.insert(list.GetItemText(i, kMacColumn), list.GetItemText(i, nColumn));
        return texts;
    }
    // Taken from the simulator's own configuration, so a check compares what the device was given
    // with what the console shows.
    static QString MacOf(Site& site, int i)
    {
        return QString::fromLatin1(MacText(site.devices->Device(i).Config().info));
    }
    // The device's node in the tree: the one of its group whose tip names its MAC.
    QTreeWidgetItem* NodeOf(Site& site, int i) const
    {
        // A device that has not appeared yet, or whose group has not, gives nullptr, so the call
        // can be repeated in a wait.
        QTreeWidgetItem* pGroup = GroupNode(GroupOf(site, i));
        for (int k = 0; pGroup && k < pGroup->childCount(); ++k) {
            if (pGroup->child(k)->toolTip(0).contains(MacOf(site, i)))
                return pGroup->child(k);
        }
        return nullptr;
    }
    static constexpr int kMacColumn = 3;
    static QString NameOf(Site& site, int i)
    {
        return DisplayText(FieldBytes(site.devices->Device(i).Config().info.name, kNameWidth));
    }
    static QString GroupOf(Site& site, int i)
    {
        return DisplayText(FieldBytes(site.devices->Device(i).Config().info.group, kNameWidth));
    }

    // Counted from 0, where OverviewOf finds the overview template. It has to follow the order of
    // the main frame's templates.
    static constexpr int kAllDevicesTemplatePosition = 3;

    // Declared before m_sites and therefore destroyed after it.
    CTestBroker m_broker;
    QString m_strUrl;
    std::vector<std::unique_ptr<Site>> m_sites;
};

// The listener may be the console in this same process, busy with this very call. That is no
// obstacle: the system completes the connection for a listening socket before the program accepts
// it. A refusal and a timeout both give false.
bool DevicePortTakesConnections(quint16 wPort)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, wPort);
    return socket.waitForConnected(2000);
}

TEST_F(CBrokerWalkthroughTest, ConsoleAttachedLaterShowsTheRetainedDevicesOfTwoCollectors)
{
    StartSite(QStringLiteral("site-a"), 3, 11);
    Site& siteB = StartSite(QStringLiteral("site-b"), 2, 22);
    // Both collectors must have published before the console attaches, or the test would not show
    // that retained devices reach a late console.
    ASSERT_TRUE(BrokerHoldsDevices(5));
    // The console listens for devices itself until it attaches; the same probe after AttachAs
    // expects the port closed.
    ASSERT_TRUE(DevicePortTakesConnections(m_wPort));

    AttachAs(QStringLiteral("operator"));
    EXPECT_FALSE(DevicePortTakesConnections(m_wPort));
    ASSERT_TRUE(WaitUntil([&] { return CountPane() == QStringLiteral("5 devices"); }, 15000))
        << CountPane().toStdString();
    // Used up to the disconnect further down and not after it.
    CBrokerFleet* pFleet = Frame().BrokerMode().Fleet();
    ASSERT_NE(pFleet, nullptr);
    EXPECT_EQ(pFleet->CollectorIds().size(), 2);

    // The group tree holds every device of both collectors, each naming its collector.
    IDeviceSource& source = Frame().Source();
    for (const auto& pSite : m_sites) {
        for (int i = 0; i < pSite->devices->Count(); ++i) {
            SCOPED_TRACE(NameOf(*pSite, i).toStdString());
            // The count in the status pane can be right before the tree has its node, so each node
            // is waited for.
            ASSERT_EVENTUALLY(NodeOf(*pSite, i) != nullptr);
            EXPECT_EQ(NodeOf(*pSite, i)->text(0), NameOf(*pSite, i));
            // The source is asked by MAC for its key and then by key for the device, which must
            // name the site whose simulator sent it.
            const DeviceKey key = source.FindByMac(MacText(pSite->devices->Device(i).Config().info));
            const std::optional<SourceDevice> device = source.Device(key);
            ASSERT_TRUE(device);
            EXPECT_EQ(device->strCollector, pSite->strId);
            EXPECT_TRUE(NodeOf(*pSite, i)->toolTip(0).contains(QStringLiteral("Collector: ") + pSite->strId));
        }
    }
    CTavimoorNMSView* pList = AllDevices();
    ASSERT_NE(pList, nullptr);
    ASSERT_EVENTUALLY(pList->GetItemCount() == 5);
    // Each row names its collector in a column of its own.
    EXPECT_FALSE(pList->Header()->isSectionHidden(kOverviewCollectorColumn));
    const QMap<QString, QString> collectors = ColumnByMac(*pList, kOverviewCollectorColumn);
    for (const auto& pSite : m_sites)
        for (int i = 0; i < pSite->devices->Count(); ++i)
            EXPECT_EQ(collectors.value(MacOf(*pSite, i)), pSite->strId);

    // A collector killed without a word: the broker's last will marks its
    // devices "collector offline", not lost; the other's stay connected.
    ::kill(pid_t(siteB.collector.Process().processId()), SIGKILL);
    // The process had no chance to say goodbye, so the news takes the way through the broker and
    // has to be waited for.
    EXPECT_TRUE(WaitUntil([&] { return pFleet->IsCollectorOffline(QStringLiteral("site-b")); }, 20000));
    EXPECT_FALSE(pFleet->IsCollectorOffline(QStringLiteral("site-a")));
    EXPECT_EQ(CountPane(), QStringLiteral("5 devices")) << "an offline collector's devices stay shown";
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Read afresh on each try, since the rows may change one by one. The wait ends when
            // both devices of site-b read "collector offline" and the first of site-a still reads
            // "connected".
            const QMap<QString, QString> lostSince = ColumnByMac(*pList, kOverviewLastSeenColumn);
            for (int i = 0; i < siteB.devices->Count(); ++i)
                if (lostSince.value(MacOf(siteB, i)) != QStringLiteral("collector offline"))
                    return false;
            return lostSince.value(MacOf(*m_sites[0], 0)) == QStringLiteral("connected");
        },
        10000))
        << ColumnByMac(*pList, kOverviewLastSeenColumn).values().join(u',').toStdString();
    QTreeWidgetItem* pOffline = NodeOf(siteB, 0);
    ASSERT_NE(pOffline, nullptr);
    EXPECT_TRUE(pOffline->toolTip(0).contains(QStringLiteral("collector offline")));

    // Device Events name the collector of each event in a column of its own.
    ASSERT_TRUE(Trigger(Frame().Actions(), ID_DEVICE_EVENTS));
    QWidget* pEvents = Frame().DeviceEventsWindow();
    ASSERT_NE(pEvents, nullptr);
    auto* pEventList = pEvents->findChild<QTreeView*>(QStringLiteral("eventList"));
    ASSERT_NE(pEventList, nullptr);
    QAbstractItemModel* pEventRows = pEventList->model();
    // Makes sure the column constant points at the collector column before the rows are judged by
    // it.
    ASSERT_EQ(pEventRows->headerData(kEventColumnCollector, Qt::Horizontal).toString(), QStringLiteral("Collector"));
    int nOfflineEvents = 0;
    for (int r = 0; r < pEventRows->rowCount(); ++r) {
        if (pEventRows->index(r, kEventColumnDetails).data().toString() == QStringLiteral("collector offline")) {
            ++nOfflineEvents;
            EXPECT_EQ(pEventRows->index(r, kEventColumnCollector).data().toString(), QStringLiteral("site-b"));
        }
    }
    // One event for each device of the killed collector: two devices, two rows.
    EXPECT_EQ(nOfflineEvents, siteB.devices->Count());
    pEvents->close();

    // An operator may not reset: the broker's refusal is shown, not silence.
    Site& siteA = *m_sites[0];
    // Filtering by MAC leaves a single row, so row 0 below is certain to be this device.
    QTest::keyClicks(pList->FilterBox(), MacOf(siteA, 0));
    ASSERT_EQ(pList->GetItemCount(), 1);
    ClickRow(*pList, 0);
    auto* pRows = static_cast<QAbstractItemView*>(pList->ItemView());
    // The menu is given a screen position, so the row's middle is mapped from the viewport. The
    // call has to return with the menu still there, since the next line looks it up.
    pList->ShowContextMenu(pRows->viewport()->mapToGlobal(pList->ItemRect(0).center()));
    QMenu* pMenu = pList->findChild<QMenu*>(QStringLiteral("deviceMenu"));
    ASSERT_NE(pMenu, nullptr);
    // The answer is laid ready first, because the question comes up while the menu action is being
    // triggered.
    m_prompter.AnswerYesNo(true);
    pMenu->findChild<QAction*>(QStringLiteral("menuResetCounts"))->trigger();
    pMenu->close();
    EXPECT_EQ(m_prompter.TakeQuestions().size(), 1);
    QStringList notices;
    // The refusal comes back from the broker after the action has returned. Notices taken on each
    // try are added up, so none is lost between tries.
    EXPECT_TRUE(WaitUntil(
        [&] {
            notices += m_prompter.TakeNotices();
            return !notices.isEmpty();
        },
        15000));
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.front(), QStringLiteral("Reset Count refused: not authorised"));
    // The simulated device itself counted no reset, so the command was stopped on the way and not
    // merely reported as refused.
    EXPECT_EQ(siteA.devices->Device(0).Stats().nCounterResets, 0);

    ASSERT_TRUE(Trigger(Frame().Actions(), ID_BROKER_DISCONNECT));
    EXPECT_EVENTUALLY(Frame().IdleText() == QStringLiteral("Listening on port %1").arg(m_wPort));
    // Detached, the console takes devices on its own port again, and the pane counts slots in
    // place of broker devices.
    EXPECT_TRUE(DevicePortTakesConnections(m_wPort));
    EXPECT_EQ(CountPane(), QStringLiteral("0/256 slots"));
    // The lists of the broker's devices went with it; All Devices is open
    // again over the console's own devices, which come from no collector.
    EXPECT_EQ(Tree().TreeControl()->topLevelItem(0)->childCount(), 0) << "no local device reports";
    ASSERT_EQ(Frame().Templates().At(kAllDevicesTemplatePosition)->Documents().size(), 1u);
    // The earlier view belonged to the broker's devices and is gone, so the pointer is fetched
    // again before use.
    pList = AllDevices();
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->GetItemCount(), 0);
    // Without a collector behind the devices, the column that was visible while attached is
    // hidden.
    EXPECT_TRUE(pList->Header()->isSectionHidden(kOverviewCollectorColumn));
}

TEST_F(CBrokerWalkthroughTest, AConsoleClosedWhileAttachedStartsAttachedAndItsListFillsAsTheRetainedDevicesCome)
{
    StartSite(QStringLiteral("site-a"), 3, 33);
    ASSERT_TRUE(BrokerHoldsDevices(3));
    // The broker data is remembered this time, because no dialog is filled in after the restart.
    AttachAs(QStringLiteral("operator"), true);
    CTavimoorNMSView* pList = AllDevices();
    ASSERT_NE(pList, nullptr);
    ASSERT_EVENTUALLY(pList->GetItemCount() == 3);

    // The list reopens from the workspace at once, before the broker's
    // retained state has come: the rows come with it.
    m_prompter.AnswerYesNo(true);
    // The question is asked during this call, so its answer had to be given before. pList points
    // to a view of the old console from here on.
    RestartConsole();
    EXPECT_EQ(m_prompter.TakeQuestions().size(), 1);
    // Checked before the wait for the broker: the restarted console must not take devices itself
    // in the meantime.
    EXPECT_FALSE(DevicePortTakesConnections(m_wPort));
    ASSERT_TRUE(
        WaitUntil([&] { return Frame().IdleText() == QStringLiteral("Attached to fleet broker ") + m_strUrl; }, 15000))
        << Frame().IdleText().toStdString();
    // Looked up in the new frame's templates without triggering the command, so the single
    // document has to come from the restored workspace.
    const auto& docs = Frame().Templates().At(kAllDevicesTemplatePosition)->Documents();
    ASSERT_EQ(docs.size(), 1u);
    pList = dynamic_cast<CTavimoorNMSView*>(docs.front()->FirstView());
    ASSERT_NE(pList, nullptr);
    // The list may start empty and is given time to reach the three retained devices.
    EXPECT_EVENTUALLY(pList->GetItemCount() == 3);
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
}

} // namespace
