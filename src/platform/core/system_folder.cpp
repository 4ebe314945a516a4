// SPDX-License-Identifier: GPL-3.0-or-later
#include "system_folder.h"

namespace {
// Null until a hook is set; SystemFolder() asks it anew on every call, so its answer may change
// between calls.
QString (*g_pTestFolder)() = nullptr;
} // namespace

QString SystemFolder()
{
    if (g_pTestFolder) {
        const QString strFolder = g_pTestFolder();
        if (!strFolder.isEmpty())
            return strFolder;
    }
    return QStringLiteral(NMS_SYSCONF_DIR);
}

void SetSystemFolderSourceForTests(QString (*pFolder)())
{
    g_pTestFolder = pFolder;
}
