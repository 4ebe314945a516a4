// SPDX-License-Identifier: GPL-3.0-or-later
// DataScope leases by holder and time, and the relay's record layout.

#include "scope_leases.h"
#include "scope_relay.h"

#include "devlink/wire.h"

#include <gtest/gtest.h>

namespace {

// Checks which DataScope ports stay leased as holders renew, release and run out of time, and how
// relayed records are packed. The lease tests pass times in as plain numbers, so no clock is
// involved.
const ScopeKey kPort1{"00-90-e8-00-00-01", 1};
const ScopeKey kPort2{"00-90-e8-00-00-01", 2};

TEST(ScopeLeases, APortIsLeasedWhileOneHoldersLeaseLives)
{
    CScopeLeases leases;
    leases.Renew(kPort1, QStringLiteral("desk-1"), 10000);
    leases.Renew(kPort1, QStringLiteral("desk-2"), 15000);
    leases.Renew(kPort2, QStringLiteral("desk-1"), 10000);
    leases.Expire(9999);
    EXPECT_TRUE(leases.IsLeased(kPort1));
    EXPECT_TRUE(leases.IsLeased(kPort2));
    // The end time itself no longer counts as leased: 9999 keeps a lease that ends at 10000, and
    // 10000 drops it.
    leases.Expire(10000);
    EXPECT_TRUE(leases.IsLeased(kPort1)); // desk-2 still holds it
    EXPECT_FALSE(leases.IsLeased(kPort2));
    // A renewal moves the end.
    leases.Renew(kPort1, QStringLiteral("desk-2"), 20000);
    leases.Expire(19999);
    EXPECT_TRUE(leases.IsLeased(kPort1));
    leases.Expire(20000);
    EXPECT_FALSE(leases.IsLeased(kPort1));
    EXPECT_TRUE(leases.LeasedPorts().empty());
}

TEST(ScopeLeases, AReleaseEndsOnlyThatHoldersLease)
{
    CScopeLeases leases;
    leases.Renew(kPort1, QStringLiteral("desk-1"), 10000);
    leases.Renew(kPort1, QStringLiteral("desk-2"), 10000);
    // Neither call matches a lease, one by its holder and one by its port, so both must leave
    // kPort1 alone.
    leases.Release(kPort1, QStringLiteral("nobody"));
    leases.Release(kPort2, QStringLiteral("desk-1"));
    leases.Release(kPort1, QStringLiteral("desk-1"));
    EXPECT_TRUE(leases.IsLeased(kPort1));
    leases.Release(kPort1, QStringLiteral("desk-2"));
    EXPECT_FALSE(leases.IsLeased(kPort1));
}

TEST(ScopeRelay, RecordsKeepTheirOrderAndLengthsMatchTheirData)
{
    CScopeRelay relay("00-90-e8-00-00-01", 1);
    // A Tx record of 3 bytes, then an Rx record whose head claims more
    // data than the frame held.
    const std::uint8_t tx[] = {1, 11, 0, 3, 0, 0, 0, 5, 'a', 'b', 'c'};
    const std::uint8_t rx[] = {0, 11, 0, 200, 0, 0, 0, 6, 'O', 'K'};
    relay.AppendRecord(tx, 3);
    // The head says 200 but only 2 bytes are passed, so the length written out must be 2, or a
    // reader would run past the record.
    relay.AppendRecord(rx, 2);
    const QByteArray records = relay.TakeRecords();
    // The length is given because the data holds zero bytes: 8 + 3 + 8 + 2 = 21. The literal is
    // split after \x05 since a, b and c would otherwise be read as more hex digits.
    const QByteArray expected("\x01\x0b\x00\x03\x00\x00\x00\x05"
                              "abc"
                              "\x00\x0b\x00\x02\x00\x00\x00\x06"
                              "OK",
                              21);
    EXPECT_EQ(records, expected);
    EXPECT_TRUE(relay.TakeRecords().isEmpty());
}

} // namespace
