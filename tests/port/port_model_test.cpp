// SPDX-License-Identifier: GPL-3.0-or-later
// The port rows without any widget: one row per announced port, lamps that
// change only with the device's status, and the two lists' column subsets.

#include "devlink/device_link.h"
#include "platform/core/item_roles.h"
#include "port/port_model.h"
#include "support/fixed_link_preferences.h"
#include "support/quiet_prompter.h"
#include "support/slot_state_seed.h"
#include "support/test_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// One device in a link of one slot, its state set by the test.
struct OneDevice {
    CQuietPrompter prompter;
    CFixedPreferences preferences;
    CDeviceLink link{prompter, preferences, {}, 1};
    CDeviceSocket& slot = link.Slot(0);
    IDeviceSource& source = link.Source();
    const DeviceKey key = LocalDeviceKey(0);
    OneDevice() { CSlotStateSeed::SlotIndex(slot) = 0; }
};

TEST(PortModel, RowsFollowTheAnnouncedPortsAndLampsTheStatusChanges)
{
    OneDevice device;
    CDeviceSocket& slot = device.slot;
    CSlotStateSeed::Info(slot) = MakeDeviceInfo(1, "Dev1", "Line", 3);
    std::memcpy(CSlotStateSeed::PortConfigOf(slot, 1).name, "\xC3\xA9tage", 7); // UTF-8 bytes
    CSlotStateSeed::PortConfigOf(slot, 1).protocol = 2;
    CPortModel model;
    model.Refill(device.source, device.key);
    ASSERT_EQ(model.PortCount(), 3);
    EXPECT_EQ(model.index(2, kPortColumnLabel).data().toString(), QStringLiteral("P3"));
    EXPECT_EQ(model.index(1, kPortColumnName).data().toString(), QString::fromUtf8("\xC3\xA9tage"));
    EXPECT_EQ(model.SettingsOfRow(1).name, QByteArray("\xC3\xA9tage")); // the log gets the bytes
    EXPECT_EQ(model.SettingsOfRow(1).protocol, QByteArray("telnet"));
    EXPECT_EQ(model.index(0, kPortColumnTxBytes).data().toString(), QStringLiteral("0"));

    enum class Taken { NoRow, Same, Changed };
    struct Case {
        int nPort;
        std::uint8_t status;
        Taken taken;
        int nImage;
    };
    const Case cases[] = {
        {2, 0, Taken::Same, 0}, // a fresh slot remembers 0: nothing to change
        {2, 2, Taken::Changed, 2},
        {2, 2, Taken::Same, 2},
        {3, 7, Taken::Changed, kUnknownStatusImage}, // a status the lamps do not know
        {4, 2, Taken::NoRow, -1},                    // no such port
        {0, 2, Taken::NoRow, -1},
    };
    for (const Case& c : cases) {
        const PortReport report{c.nPort, c.status, {11, 22, 3, 4, 5}};
        const CPortModel::StatusUpdate update = model.UpdatePortStatuses(device.source, device.key, {&report, 1});
        const Taken taken = !(update.taken & PortBit(c.nPort)) ? Taken::NoRow
                            : update.changes.empty()           ? Taken::Same
                                                               : Taken::Changed;
        EXPECT_EQ(taken, c.taken) << c.nPort;
        EXPECT_EQ(model.ImageOfRow(c.nPort - 1), c.nImage) << c.nPort;
        // As the link keeps what the window took.
        if (taken != Taken::NoRow)
            CSlotStateSeed::SetPortStatus(slot, c.nPort - 1, c.status);
    }
    EXPECT_EQ(model.index(1, kPortColumnRxOverrun).data().toString(), QStringLiteral("5"));
    EXPECT_EQ(model.index(1, 0).data(kImageIndexRole).toInt(), 2);

    model.SetAllImages(0);
    EXPECT_EQ(model.ImageOfRow(1), 0);
    // A bigger count than the slot holds is cut to 48 ports.
    CSlotStateSeed::Info(slot).portCount = 200;
    model.Refill(device.source, device.key);
    EXPECT_EQ(model.PortCount(), kMaxPorts);
}

// A run of one receive: a port reported twice compares its second status
// with its first, every change is told in order, rows without a port take
// nothing, and the views hear of the run once.
TEST(PortModel, ARunOfReportsComparesEachPortWithItsReportBefore)
{
    OneDevice device;
    CSlotStateSeed::Info(device.slot) = MakeDeviceInfo(1, "Dev1", "Line", 3);
    CPortModel model;
    model.Refill(device.source, device.key);
    std::vector<std::pair<QModelIndex, QModelIndex>> told;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) { told.emplace_back(first, last); });
    const PortReport run[] = {
        {1, 2, {10, 0, 0, 0, 0}}, {3, 1, {30, 0, 0, 0, 0}}, {1, 2, {11, 0, 0, 0, 0}},
        {9, 2, {90, 0, 0, 0, 0}}, {1, 0, {12, 0, 0, 0, 0}},
    };
    const CPortModel::StatusUpdate update = model.UpdatePortStatuses(device.source, device.key, run);
    EXPECT_EQ(update.taken, PortBit(1) | PortBit(3));
    std::vector<std::pair<int, int>> changes;
    for (const CPortModel::StatusChange& change : update.changes)
        changes.emplace_back(change.nRow, change.demonStatus);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 2}, {2, 1}, {0, 0}}));
    EXPECT_EQ(model.ImageOfRow(0), 0);
    EXPECT_EQ(model.index(0, kPortColumnTxBytes).data().toString(), QStringLiteral("12"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, model.index(0, kPortColumnLabel));
    EXPECT_EQ(told[0].second, model.index(2, kPortColumnNewErrors));
}

TEST(PortModel, EachListShowsTheLabelAndItsOwnColumns)
{
    OneDevice device;
    CDeviceSocket& slot = device.slot;
    CSlotStateSeed::Info(slot) = MakeDeviceInfo(1, "Dev1", "Line", 1);
    CPortModel model;
    model.Refill(device.source, device.key);
    const std::pair<CPortColumnsModel::List, QStringList> lists[] = {
        {CPortColumnsModel::List::Statistics,
         {"Port", "Tx Bytes", "Rx Bytes", "Rx Parity", "Rx Framing", "Rx Overrun", "Tx/s", "Rx/s", "New Errors"}},
        {CPortColumnsModel::List::Settings,
         {"Port", "Name", "Type", "Protocol", "Remote IP", "Speed", "Data", "Parity", "Stop"}},
    };
    for (const auto& [list, headings] : lists) {
        CPortColumnsModel columns(list);
        columns.setSourceModel(&model);
        QStringList shown;
        for (int c = 0; c < columns.columnCount(); ++c)
            shown << columns.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_EQ(shown, headings);
        EXPECT_EQ(columns.rowCount(), 1);
    }
}

// Tx/s, Rx/s and new errors come from the report before; rising errors
// are marked in the text, and the columns sort by value.
TEST(PortModel, RatesAndRisingErrorsFromSuccessiveReports)
{
    OneDevice device;
    CDeviceSocket& slot = device.slot;
    CSlotStateSeed::Info(slot) = MakeDeviceInfo(1, "Dev1", "Line", 2);
    CPortModel model;
    std::int64_t nNowMs = 1000;
    model.SetClock([&] { return nNowMs; });
    model.Refill(device.source, device.key);
    const PortReport first[] = {{1, 2, {1000, 0, 0, 0, 0}}, {2, 2, {0, 0, 5, 0, 0}}};
    model.UpdatePortStatuses(device.source, device.key, first);
    EXPECT_EQ(model.index(0, kPortColumnTxRate).data().toString(), QString()) << "one report has no rate";
    nNowMs += 10'000;
    const PortReport second[] = {{1, 2, {1000 + 20'480, 990, 0, 0, 0}}, {2, 2, {500, 0, 5, 2, 1}}};
    model.UpdatePortStatuses(device.source, device.key, second);
    EXPECT_EQ(model.index(0, kPortColumnTxRate).data().toString(), QStringLiteral("2.0 KB"));
    EXPECT_EQ(model.index(0, kPortColumnRxRate).data().toString(), QStringLiteral("99"));
    EXPECT_EQ(model.index(0, kPortColumnNewErrors).data().toString(), QStringLiteral("0"));
    EXPECT_EQ(model.index(1, kPortColumnNewErrors).data().toString(), QString::fromUtf8("\u25B2 +3"));
    EXPECT_GT(model.index(0, kPortColumnTxRate).data(kSortKeyRole).toDouble(),
              model.index(1, kPortColumnTxRate).data(kSortKeyRole).toDouble());
    EXPECT_GT(model.index(1, kPortColumnNewErrors).data(kSortKeyRole).toLongLong(),
              model.index(0, kPortColumnNewErrors).data(kSortKeyRole).toLongLong());
}

} // namespace
