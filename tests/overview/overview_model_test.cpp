// SPDX-License-Identifier: GPL-3.0-or-later
// The overview's rows without any widget: order of insertion, matching by
// MAC text, images, and the sorting and filtering the list puts on top.

#include "devlink/device_link.h"
#include "devlink/device_text.h"
#include "devlink/window_messages.h"
#include "overview/overview_filter_model.h"
#include "overview/overview_model.h"
#include "platform/core/calendar_text.h"
#include "platform/core/item_roles.h"
#include "support/fixed_link_preferences.h"
#include "support/quiet_prompter.h"
#include "support/test_peer.h"
#include "support/slot_state_seed.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the row model of the overview and the sort and filter model on top of it, with no window
// involved. Occupy writes a device into a link slot, and InsertDevice then tells the model which
// slot to read. The model keeps the texts it read, so a changed slot shows up after another
// InsertDevice or OnActivePortsChanged and not before. The sort and filter tests build on the same
// fixture, with four devices loaded whose values order differently as text and as numbers.
struct DeviceRow {
    std::uint8_t macTail;
    const char* name;
    const char* location;
    std::uint8_t ip[4];
    int nPorts;
    std::uint32_t startingTime;
    int nActivePorts;
};

class COverviewModelTest : public ::testing::Test {
protected:
    // Puts a device into the slot as the link would after its DeviceInfo.
    void Occupy(int nSlot, const DeviceRow& row, bool bConnected = true)
    {
        CDeviceSocket& slot = m_link.Slot(nSlot);
        // This replaces the whole info record, so it has to come before the lines that overwrite
        // location, address and start time. All devices get the group "Line".
        CSlotStateSeed::Info(slot) = MakeDeviceInfo(row.macTail, row.name, "Line", row.nPorts);
        std::memset(CSlotStateSeed::Info(slot).location, 0, sizeof CSlotStateSeed::Info(slot).location);
        // Copies at most one byte less than the field holds; with the zeros written above, the
        // text stays terminated even if the location is too long.
        std::strncpy(CSlotStateSeed::Info(slot).location, row.location, sizeof CSlotStateSeed::Info(slot).location - 1);
        std::memcpy(CSlotStateSeed::Info(slot).ip, row.ip, 4);
        CSlotStateSeed::Info(slot).startingTime = row.startingTime;
        CSlotStateSeed::ActivePorts(slot) = row.nActivePorts;
        CSlotStateSeed::SlotIndex(slot) = nSlot;
        CSlotStateSeed::Connected(slot) = bConnected ? 1 : 0;
    }
    // Computed from the slot's present content, so the slot must be occupied before this is used
    // for matching.
    QByteArray Mac(int nSlot) const { return MacText(m_link.Slot(nSlot).Info()); }
    // Takes the base model class, so the same helper lists the row model and the filter model in
    // their own orders.
    static QStringList Names(const QAbstractItemModel& model)
    {
        QStringList names;
        for (int r = 0; r < model.rowCount(); ++r)
            names << model.index(r, 0).data().toString();
        return names;
    }

    CQuietPrompter m_prompter;
    CFixedPreferences m_preferences;
    CDeviceLink m_link{m_prompter, m_preferences};
};

// Rows that sort differently by text and by value: IP 10.0.0.9 comes
// before 10.0.0.10 by value, ports 9 before 12, and the start times.
const DeviceRow kFleet[] = {
    {1, "Press", "Hall 2", {10, 0, 0, 10}, 4, 1072915200, 12},
    {2, "drill", "Lab", {10, 0, 0, 9}, 16, 1000000000, 9},
    {3, "Anvil", "hall 1", {192, 168, 1, 1}, 8, 0x80000000u, 0},
    {4, "Kiln", "Yard", {10, 0, 1, 2}, 1, 1200000000, 32},
};

TEST_F(COverviewModelTest, DevicesAppendInOrderAndAReportAgainKeepsTheRow)
{
    COverviewModel model(m_link.Source());
    // Fills slots 10, 9 and 8 with Press, drill and Anvil, and leaves slot 9 disconnected. The
    // falling slot numbers show that rows follow the order of insertion.
    for (int i = 0; i < 3; ++i)
        Occupy(10 - i, kFleet[i], i != 1);
    // The first argument chooses the way in: true appends without a search, false first looks for
    // a row with the same MAC text and refreshes it if there is one.
    model.InsertDevice(true, LocalDeviceKey(10));
    model.InsertDevice(false, LocalDeviceKey(9));
    model.InsertDevice(false, LocalDeviceKey(8));
    EXPECT_EQ(Names(model), (QStringList{"Press", "drill", "Anvil"}));
    EXPECT_EQ(model.ImageOfRow(0), kImageConnected);
    EXPECT_EQ(model.ImageOfRow(1), kImageDisconnected);
    EXPECT_EQ(model.index(1, 0).data(kImageIndexRole).toInt(), kImageDisconnected);
    // Anvil has the start time 0x80000000 and 8 ports; both the time and the model come out as
    // "unknown".
    EXPECT_EQ(model.TextOf(2, 4), QStringLiteral("unknown"));
    EXPECT_EQ(model.TextOf(2, 5), QStringLiteral("unknown"));

    // The same device reports again with a new name: same row, fresh texts.
    std::strcpy(CSlotStateSeed::Info(m_link.Slot(9)).name, "Drill-2");
    CSlotStateSeed::Connected(m_link.Slot(9)) = 1;
    model.InsertDevice(false, LocalDeviceKey(9));
    EXPECT_EQ(Names(model), (QStringList{"Press", "Drill-2", "Anvil"}));
    EXPECT_EQ(model.ImageOfRow(1), kImageConnected);

    // Appending does not look for the MAC: the initial fill's way.
    model.InsertDevice(true, LocalDeviceKey(9));
    EXPECT_EQ(model.ItemCount(), 4);
    // Slot 9 now stands in rows 1 and 3. The plain search stops at the first, and a search started
    // at 2 passes over row 1 and returns 3.
    EXPECT_EQ(model.FindRowByMac(Mac(9)), 1);
    EXPECT_EQ(model.FindRowByMac(Mac(9), 2), 3);
    EXPECT_EQ(model.FindRowByMac("00-00-00-00-00-00"), -1);
}

TEST_F(COverviewModelTest, ImagesDeletionAndActivePortsGoByMacText)
{
    COverviewModel model(m_link.Source());
    Occupy(0, kFleet[0]);
    Occupy(1, kFleet[1]);
    // Slot 0 is appended twice and so owns rows 0 and 2, which tells calls that change all
    // matching rows from calls that change the first.
    for (int nSlot : {0, 1, 0})
        model.InsertDevice(true, LocalDeviceKey(nSlot));
    // The image changes in both rows of the MAC, unlike the active port count below.
    model.SetImageForMac(Mac(0), kImageDisconnected);
    EXPECT_EQ(model.ImageOfRow(0), kImageDisconnected);
    EXPECT_EQ(model.ImageOfRow(1), kImageConnected);
    EXPECT_EQ(model.ImageOfRow(2), kImageDisconnected);
    EXPECT_EQ(model.TextOf(0, 0), QStringLiteral("Press")); // texts stay

    CSlotStateSeed::ActivePorts(m_link.Slot(0)) = 3;
    model.OnActivePortsChanged(kActivePortsColumn, LocalDeviceKey(0));
    EXPECT_EQ(model.TextOf(0, kActivePortsColumn), QStringLiteral("3"));
    EXPECT_EQ(model.TextOf(2, kActivePortsColumn), QStringLiteral("12")); // the first match only
    model.OnActivePortsChanged(kActivePortsColumn, LocalDeviceKey(7));    // a slot not listed
    // There is no column 99, so this call, like the one before it, has nothing to update.
    model.OnActivePortsChanged(99, LocalDeviceKey(0));

    // Row 0 goes and its twin in row 2 stays, which leaves "drill" before "Press".
    model.DeleteFirstItemWithMac(Mac(0));
    EXPECT_EQ(Names(model), (QStringList{"drill", "Press"}));
    model.DeleteFirstItemWithMac("not-listed");
    EXPECT_EQ(model.ItemCount(), 2);
    // Slot numbers -1 and kSlotCount lie just outside the table; the row count must stay at 2.
    model.InsertDevice(false, LocalDeviceKey(-1));
    model.InsertDevice(false, LocalDeviceKey(kSlotCount));
    EXPECT_EQ(model.ItemCount(), 2);
}

TEST_F(COverviewModelTest, AllDevicesShowGroupAndLastSeen)
{
    COverviewModel model(m_link.Source(), COverviewModel::Scope::AllDevices);
    const QDateTime lost = QDateTime::fromSecsSinceEpoch(1700000000);
    // Knows a loss time for slot 1 alone and answers an invalid QDateTime for others, which the
    // model shows as blank text.
    model.SetLostTimeSource([&](const QByteArray& mac) { return mac == Mac(1) ? lost : QDateTime(); });
    // The three slots cover the three situations: connected, lost at a known time, and lost at an
    // unknown time.
    Occupy(0, kFleet[0]);
    Occupy(1, kFleet[1], false);
    Occupy(2, kFleet[2], false);
    for (int nSlot : {0, 1, 2})
        model.InsertDevice(false, LocalDeviceKey(nSlot));
    ASSERT_EQ(model.columnCount(), kAllDevicesColumnCount);
    EXPECT_EQ(model.headerData(kOverviewGroupColumn, Qt::Horizontal, Qt::DisplayRole).toString(), "Group");
    EXPECT_EQ(model.headerData(kOverviewLastSeenColumn, Qt::Horizontal, Qt::DisplayRole).toString(), "Lost Since");
    EXPECT_EQ(model.headerData(kOverviewAwayColumn, Qt::Horizontal, Qt::DisplayRole).toString(), "Away For");
    // The clock is fixed so the result does not depend on the day of the run. It stands 3 * 86400
    // + 4 * 3600 + 59 = 273659 seconds after the loss, shown as "3 d 4 h" with the 59 seconds
    // dropped. It is set after the rows were inserted, so the text must follow a later clock.
    model.SetClock([&] { return lost.addSecs(3 * 86400 + 4 * 3600 + 59); });
    EXPECT_EQ(model.TextOf(0, kOverviewAwayColumn), QString()) << "connected";
    EXPECT_EQ(model.TextOf(1, kOverviewAwayColumn), QStringLiteral("3 d 4 h"));
    EXPECT_EQ(model.TextOf(2, kOverviewAwayColumn), QString()) << "lost at a time nobody knows";
    // The exported loss time carries its offset from UTC.
    EXPECT_EQ(
        QDateTime::fromString(model.index(1, kOverviewLastSeenColumn).data(kExportTextRole).toString(), Qt::ISODate),
        lost);
    EXPECT_EQ(model.TextOf(0, kOverviewGroupColumn), QStringLiteral("Line"));
    EXPECT_EQ(model.TextOf(0, kOverviewLastSeenColumn), QStringLiteral("connected"));
    // The column shows local time, so the expected text is converted too and the test passes in
    // whatever time zone it runs.
    EXPECT_EQ(model.TextOf(1, kOverviewLastSeenColumn), QString::fromLatin1(CalendarText(lost.toLocalTime())));
    EXPECT_EQ(model.TextOf(2, kOverviewLastSeenColumn), QString());

    const QDateTime later = lost.addSecs(60);
    // The loss time source has no entry for this MAC, so the text can come just from the time
    // passed in here. The 60 seconds keep it distinct from the other loss time.
    model.MarkLost(Mac(0), later);
    EXPECT_EQ(model.ImageOfRow(0), kImageDisconnected);
    EXPECT_EQ(model.TextOf(0, kOverviewLastSeenColumn), QString::fromLatin1(CalendarText(later.toLocalTime())));
}

// Loads the fleet into slots 0 to 3 before each test, so row and slot numbers agree at the start.
// The filter is attached after the rows are in and must pick them up from its source.
class COverviewSortFilterTest : public COverviewModelTest {
protected:
    void SetUp() override
    {
        for (int i = 0; i < int(std::size(kFleet)); ++i) {
            Occupy(i, kFleet[i]);
            m_model.InsertDevice(false, LocalDeviceKey(i));
        }
        m_filter.setSourceModel(&m_model);
    }
    // The link belongs to the base class and is built before this model. The filter comes after
    // its source model and is therefore destroyed before it.
    COverviewModel m_model{m_link.Source()};
    COverviewFilterModel m_filter;
};

TEST_F(COverviewSortFilterTest, ColumnsSortByValueAndTheOwnOrderStandsUntilSorted)
{
    // No sort has been asked for yet, so the filter passes on the order of insertion.
    EXPECT_EQ(Names(m_filter), (QStringList{"Press", "drill", "Anvil", "Kiln"}));
    struct Case {
        int nColumn;
        Qt::SortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        {0, Qt::AscendingOrder, {"Anvil", "drill", "Kiln", "Press"}}, // names ignore case
        {1, Qt::AscendingOrder, {"Anvil", "Press", "drill", "Kiln"}}, // hall 1, Hall 2, Lab, Yard
        {2, Qt::AscendingOrder, {"drill", "Press", "Kiln", "Anvil"}}, // 10.0.0.9 < 10.0.0.10 < 10.0.1.2
        {2, Qt::DescendingOrder, {"Anvil", "Kiln", "Press", "drill"}},
        {3, Qt::AscendingOrder, {"Press", "drill", "Anvil", "Kiln"}},                  // MAC text
        {4, Qt::AscendingOrder, {"Anvil", "drill", "Press", "Kiln"}},                  // "unknown" time first
        {kActivePortsColumn, Qt::AscendingOrder, {"Anvil", "drill", "Press", "Kiln"}}, // 0, 9, 12, 32
    };
    for (const Case& c : cases) {
        m_filter.sort(c.nColumn, c.order);
        EXPECT_EQ(Names(m_filter), c.expected) << c.nColumn;
    }
    // A device reporting again moves to its sorted place.
    std::strcpy(CSlotStateSeed::Info(m_link.Slot(3)).name, "Aardvark");
    // The sort is set while the model still holds "Kiln". The insertion then refreshes that row,
    // and the filter has to move it to the front without another sort call.
    m_filter.sort(0, Qt::AscendingOrder);
    m_model.InsertDevice(false, LocalDeviceKey(3));
    EXPECT_EQ(Names(m_filter).front(), QStringLiteral("Aardvark"));
    // Column -1 ends the sorting and brings back the source order. "Aardvark" is last there, in
    // Kiln's old row, because the refresh kept the row.
    m_filter.sort(-1);
    EXPECT_EQ(Names(m_filter), (QStringList{"Press", "drill", "Anvil", "Aardvark"}));
}

TEST_F(COverviewSortFilterTest, FilterMatchesNameLocationAddressesAndModel)
{
    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {"Press", "drill", "Anvil", "Kiln"}},
        {"DRILL", {"drill"}},            // name, any case
        {"hall", {"Press", "Anvil"}},    // location
        {"10.0.0.", {"Press", "drill"}}, // IP address
        {"00-90-e8-00-00-04", {"Kiln"}}, // MAC address
        {"NX-C", {"drill"}},             // model
        {"unknown", {"Anvil"}},          // the model of 8 ports
        {"  kiln ", {"Kiln"}},           // blanks around are ignored
        {"Line", {}},                    // the group is not searched
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        m_filter.SetFilterText(QString::fromLatin1(c.text));
        EXPECT_EQ(Names(m_filter), c.expected) << c.text;
        // The first number counts the rows that pass and the second all rows of the source, so
        // "hall" gives "2 of 4 devices" and "zzz" gives "0 of 4 devices".
        EXPECT_EQ(m_filter.CountText(), QStringLiteral("%1 of 4 devices").arg(c.expected.size())) << c.text;
    }
    // A device that reports while filtered out appears once it matches.
    m_filter.SetFilterText(QStringLiteral("Drill"));
    std::strcpy(CSlotStateSeed::Info(m_link.Slot(3)).name, "Drill-3");
    // Slot 3 was hidden as "Kiln". Its MAC is still found in the source model, so the row is
    // refreshed rather than added, and it then passes the filter.
    m_model.InsertDevice(false, LocalDeviceKey(3));
    // Both matches appear in source order, row 1 before row 3.
    EXPECT_EQ(Names(m_filter), (QStringList{"drill", "Drill-3"}));
}

} // namespace
