// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test programs (and the testing build of the console) take the system
// folder, where the password file lives, from TAVIMOOR_SYSCONF_DIR while it
// is set, so each test can use a folder of its own. The installed console
// has no such door past its login.

#include "platform/core/system_folder.h"

#include <QtGlobal>

inline void UseTestingSystemFolder()
{
    SetSystemFolderSourceForTests([] { return qEnvironmentVariable("TAVIMOOR_SYSCONF_DIR"); });
}
