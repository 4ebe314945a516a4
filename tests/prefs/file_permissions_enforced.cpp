// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_permissions_enforced.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Saves the calling thread's capability sets through the raw capget and capset calls, writes them
// back reduced, and restores them in the destructor. The flag m_bChanged joins the two halves: if
// reading or reducing failed, there is nothing to restore.
__user_cap_header_struct Header()
{
    return {_LINUX_CAPABILITY_VERSION_3, 0};
}

} // namespace

CFilePermissionsEnforced::CFilePermissionsEnforced()
{
    auto header = Header();
    if (::syscall(SYS_capget, &header, m_saved) != 0)
        return;
    __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
    std::copy(std::begin(m_saved), std::end(m_saved), reduced);
    // Only the effective bits are cleared. The permitted ones stay, and they are what allows the
    // destructor to raise the capabilities again.
    for (int nCap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        reduced[CAP_TO_INDEX(nCap)].effective &= ~CAP_TO_MASK(nCap);
    m_bChanged = ::syscall(SYS_capset, &header, reduced) == 0;
    EXPECT_TRUE(m_bChanged) << "could not drop the file capabilities";
}

CFilePermissionsEnforced::~CFilePermissionsEnforced()
{
    if (!m_bChanged)
        return;
    auto header = Header();
    EXPECT_EQ(::syscall(SYS_capset, &header, m_saved), 0);
}
