// SPDX-License-Identifier: GPL-3.0-or-later
// A device's windows: a closing window clears only its own entry, and a
// window that is not there (null) never matches an empty one.

#include "devlink/device_windows.h"

#include <gtest/gtest.h>

namespace {

class CDoc final : public IDeviceDocument {
public:
    void CloseDocument() override {}
};

TEST(DeviceWindowsTest, OverviewGoesOnlyWithItsOwnDocument)
{
    CDoc ours, other;
    DeviceWindows windows;
    windows.pOverviewDoc = &ours;

    EXPECT_FALSE(windows.DetachOverview(&other, nullptr));
    EXPECT_EQ(windows.pOverviewDoc, &ours);
    EXPECT_FALSE(windows.DetachOverview(nullptr, nullptr));
    EXPECT_EQ(windows.pOverviewDoc, &ours);

    EXPECT_TRUE(windows.DetachOverview(&ours, nullptr));
    EXPECT_EQ(windows.pOverviewDoc, nullptr);
    EXPECT_EQ(windows.pOverview, nullptr);
}

TEST(DeviceWindowsTest, NullNeverMatchesAnEmptyWindow)
{
    DeviceWindows windows;
    EXPECT_FALSE(windows.DetachOverview(nullptr, nullptr));
    EXPECT_FALSE(windows.DetachPort(nullptr));
    EXPECT_FALSE(windows.DetachScope(nullptr));
}

} // namespace
