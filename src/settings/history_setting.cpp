// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_setting.h"

#include "platform/core/profile.h"

namespace {

QString Section()
{
    return QString::fromLatin1(kHistorySection);
}

QString Entry()
{
    return QString::fromLatin1(kEventRetentionDaysEntry);
}

} // namespace

std::uint32_t ReadEventRetentionDays()
{
    const std::uint32_t nDays = GetProfileInt(Section(), Entry(), kDefaultEventRetentionDays);
    // A value over the maximum is replaced by the default, not cut to the maximum; 0 passes.
    return nDays <= kMaxEventRetentionDays ? nDays : kDefaultEventRetentionDays;
}

bool WriteEventRetentionDays(std::uint32_t nDays)
{
    // Stored unchecked; the range is applied on reading.
    return WriteProfileInt(Section(), Entry(), nDays);
}
