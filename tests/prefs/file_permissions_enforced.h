// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// While it lives, file permission bits hold for this thread even when the
// tests run as root: the capabilities that override them are taken out of
// the effective set (and put back afterwards). Without those capabilities
// it changes nothing.

#include <linux/capability.h>

class CFilePermissionsEnforced {
public:
    CFilePermissionsEnforced();
    ~CFilePermissionsEnforced();
    CFilePermissionsEnforced(const CFilePermissionsEnforced&) = delete;
    CFilePermissionsEnforced& operator=(const CFilePermissionsEnforced&) = delete;

private:
    __user_cap_data_struct m_saved[_LINUX_CAPABILITY_U32S_3] = {};
    bool m_bChanged = false;
};
