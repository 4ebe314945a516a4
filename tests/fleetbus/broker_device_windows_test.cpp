// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows' models show of a broker's device, from the collector
// program over the real broker: a device played by the test reports to the
// collector, whose 64-bit totals reach the port rows and All Ports whole; a
// device that moves to another group leaves its old group's overview; a
// DataScope lease the broker refuses is told to the scope window.

#include "fleet/all_ports_model.h"
#include "fleet_fixture.h"
#include "fleetbus/broker_device_source.h"
#include "overview/overview_model.h"
#include "platform/core/item_roles.h"
#include "port/port_model.h"
#include "support/event_wait.h"
#include "support/recording_sinks.h"
#include "support/test_peer.h"

namespace {

constexpr std::uint8_t kMacTail = 0x41;
constexpr char kMac[] = "00-90-e8-00-00-41";

struct CNoDocument final : IDeviceDocument {
    void CloseDocument() override {}
};

// A port window as the real one is: the rows in the port model.
class CModelPort final : public IPortSink {
public:
    CModelPort(IDeviceSource& source, DeviceKey key) : m_source(source), m_key(key) { m_model.Refill(source, key); }
    CPortModel m_model;
    PortMask UpdatePortStatuses(std::span<const PortReport> reports) override
    {
        return m_model.UpdatePortStatuses(m_source, m_key, reports).taken;
    }
    void SetDevice(DeviceKey key) override { m_key = key; }
    void RefillPorts() override { m_model.Refill(m_source, m_key); }
    void SetAllPortImages(int nImage) override { m_model.SetAllImages(nImage); }
    bool IsLogging() const override { return false; }
    void AppendLogText(const QByteArray&) override {}
    void WriteLogConfig() override {}
    void OnDeviceGone() override { m_key = {}; }

private:
    IDeviceSource& m_source;
    DeviceKey m_key;
};

// A group overview as the real one is: its rows in the overview model, and
// each device it takes attached to it.
class CGroupOverview final : public IOverviewSink {
public:
    CGroupOverview(IDeviceSource& source, const QByteArray& group) : m_source(source), m_model(source)
    {
        source.GroupDocs().Add(group, &m_doc, this);
    }
    ~CGroupOverview() override
    {
        m_source.DetachOverview(&m_doc, this);
        m_source.GroupDocs().Remove(&m_doc);
    }
    void InsertDevice(bool bAppend, DeviceKey key) override
    {
        m_model.InsertDevice(bAppend, key);
        m_source.AttachOverview(key, &m_doc, this);
    }
    void OnActivePortsChanged(int nColumn, DeviceKey key) override { m_model.OnActivePortsChanged(nColumn, key); }
    int ItemCount() const override { return m_model.ItemCount(); }
    void DeleteFirstItemWithMac(const QByteArray& macText) override { m_model.DeleteFirstItemWithMac(macText); }
    void SetImageForMac(const QByteArray& macText, int nImage) override { m_model.SetImageForMac(macText, nImage); }

private:
    IDeviceSource& m_source;
    CNoDocument m_doc;

public:
    COverviewModel m_model;
};

class CBrokerDeviceWindowsTest : public CFleetFixture {
protected:
    // The collector, an operator's source, and the test's device of two
    // ports in the group, shown with its ports.
    void AttachDevice(const char* szGroup)
    {
        StartCollector();
        m_pFleet = Attach(QStringLiteral("operator"), QStringLiteral("desk"));
        m_pSource = std::make_unique<CBrokerDeviceSource>(*m_pFleet);
        ASSERT_TRUE(m_device.Connect(m_collector.DevicePort()));
        m_device.Send(MakeDeviceInfoFrame(kMacTail, "Big", szGroup, 2));
        ASSERT_TRUE(
            WaitUntil([&] { return m_pSource->FindByMac(kMac).IsValid() && m_pSource->PortConfigOf(ShownKey(), 1); },
                      kFleetWaitMs));
    }
    DeviceKey ShownKey() const { return m_pSource->FindByMac(kMac); }

    CTestPeer m_device;
    std::unique_ptr<CBrokerFleet> m_pFleet;
    std::unique_ptr<CBrokerDeviceSource> m_pSource;
};

TEST_F(CBrokerDeviceWindowsTest, TheCollectorsTotalsBeyond32BitsReachThePortRowsAndAllPortsWhole)
{
    AttachDevice("Line-A");
    CNoDocument doc;
    CModelPort port(*m_pSource, ShownKey());
    ASSERT_EQ(port.m_model.PortCount(), 2);
    m_pSource->AttachPortWindow(ShownKey(), &doc, &port);
    CAllPortsModel allPorts(*m_pSource);

    // Each report one below the last: the collector counts a wrap each
    // time, 2^32 - 1 bytes more, far past 2^40 in all.
    constexpr int kReports = 300;
    Bytes reports;
    for (int k = 0; k < kReports; ++k) {
        const Bytes frame = BuildPortStatusFrame(PortStatus{1, 2, 0xFFFFFFFFu - std::uint32_t(k), 7, 0, 0, 0});
        reports.insert(reports.end(), frame.begin(), frame.end());
    }
    m_device.Send(reports);
    constexpr std::uint64_t kTotal = std::uint64_t(kReports) * 0xFFFFFFFFull;
    static_assert(kTotal > (std::uint64_t(1) << 40));
    const QString total = QString::number(kTotal);
    ASSERT_TRUE(
        WaitUntil([&] { return port.m_model.index(0, kPortColumnTxBytes).data().toString() == total; }, kFleetWaitMs))
        << port.m_model.index(0, kPortColumnTxBytes).data().toString().toStdString();
    EXPECT_EQ(TxBytes(*m_pFleet, {{Site(), kMac}, 1}), kTotal);
    EXPECT_EQ(port.m_model.index(0, kPortColumnRxBytes).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(port.m_model.ImageOfRow(0), 2) << "the lamp shows the demon started";
    EXPECT_EQ(port.m_model.index(0, kPortColumnTxBytes).data(kSortKeyRole).toULongLong(), kTotal);

    int nRow = -1;
    for (int r = 0; r < allPorts.rowCount(); ++r) {
        if (allPorts.index(r, kAllPortsPort).data().toString() == QStringLiteral("P1"))
            nRow = r;
    }
    ASSERT_GE(nRow, 0);
    EXPECT_EQ(allPorts.index(nRow, kAllPortsTxBytes).data().toString(), total);
    EXPECT_EQ(allPorts.index(nRow, kAllPortsTxBytes).data(kSortKeyRole).toULongLong(), kTotal);
    m_pSource->DetachPortWindow(&port);
}

TEST_F(CBrokerDeviceWindowsTest, ADeviceThatChangesItsGroupMovesFromOneOverviewToTheOther)
{
    AttachDevice("Line-A");
    CGroupOverview lineA(*m_pSource, "Line-A");
    CGroupOverview lineB(*m_pSource, "Line-B");
    // Opened while the device is there: the window's own fill, as a real one does.
    lineA.InsertDevice(true, ShownKey());
    ASSERT_EQ(lineA.ItemCount(), 1);
    std::vector<DeviceEvent> events;
    QObject::connect(&m_pSource->Notifier(), &CDeviceSourceNotifier::DeviceEventOccurred,
                     [&](const DeviceEvent& event) { events.push_back(event); });

    m_device.Send(MakeDeviceInfoFrame(kMacTail, "Big", "Line-B", 2));
    ASSERT_TRUE(WaitUntil([&] { return lineB.ItemCount() == 1; }, kFleetWaitMs));
    EXPECT_EQ(lineA.ItemCount(), 0) << "no stale row in the old group's overview";
    EXPECT_EQ(lineB.m_model.MacOfRow(0), QByteArray(kMac));
    EXPECT_EQ(lineB.m_model.ImageOfRow(0), kImageConnected);

    // And back: the overview that took it last gives it up again.
    m_device.Send(MakeDeviceInfoFrame(kMacTail, "Big", "Line-A", 2));
    ASSERT_TRUE(WaitUntil([&] { return lineA.ItemCount() == 1; }, kFleetWaitMs));
    EXPECT_EQ(lineB.ItemCount(), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::any_of(events.begin(), events.end(), [](const DeviceEvent& event) {
                return event.kind == DeviceEventKind::GroupChanged && event.group == "Line-A"
                       && event.previous == "Line-B";
            });
        },
        kFleetWaitMs));
}

// The test ACL's viewer may read the fleet but not lease: the refusal
// reaches the scope window, and the lease is not renewed into it again.
TEST_F(CBrokerDeviceWindowsTest, ALeaseTheBrokerRefusesIsToldToTheScopeWindow)
{
    StartCollector();
    StartDevices(1);
    const auto fleet = Attach(QStringLiteral("viewer"), QStringLiteral("viewer-desk"), {10, 100});
    CBrokerDeviceSource source(*fleet);
    ASSERT_TRUE(WaitUntil([&] { return source.FindByMac(Key(0).macText).IsValid(); }, kFleetWaitMs));
    const DeviceKey key = source.FindByMac(Key(0).macText);
    CCallLog log;
    CRecordingDocument doc(log, "doc");
    CRecordingScope scope(log);
    source.AttachScopeWindow(key, &doc, &scope);
    const auto refusals = [&] {
        return std::count(log.Calls().begin(), log.Calls().end(), "scope.OnScopeRefused(not authorised)");
    };
    source.StartScope(key, 1);
    ASSERT_TRUE(WaitUntil([&] { return refusals() == 1; }, kFleetWaitMs));
    // Renewals would go every 100 ms: none does, so none is refused.
    WaitUntil([] { return false; }, 500);
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(m_pDevices->Device(0).ScopePort(), 0);
    // Started again, it asks again, and is told again.
    source.StartScope(key, 1);
    ASSERT_TRUE(WaitUntil([&] { return refusals() == 2; }, kFleetWaitMs));
    source.DetachScopeWindow(&scope);
}

} // namespace
