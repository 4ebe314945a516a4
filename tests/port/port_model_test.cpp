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

    using Taken = CPortModel::StatusTaken;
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
        const Taken taken = model.UpdatePortStatus(device.source, device.key, {c.nPort, c.status, {11, 22, 3, 4, 5}});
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
    model.UpdatePortStatus(device.source, device.key, {1, 2, {1000, 0, 0, 0, 0}});
    model.UpdatePortStatus(device.source, device.key, {2, 2, {0, 0, 5, 0, 0}});
    EXPECT_EQ(model.index(0, kPortColumnTxRate).data().toString(), QString()) << "one report has no rate";
    nNowMs += 10'000;
    model.UpdatePortStatus(device.source, device.key, {1, 2, {1000 + 20'480, 990, 0, 0, 0}});
    model.UpdatePortStatus(device.source, device.key, {2, 2, {500, 0, 5, 2, 1}});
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
