// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system configuration folder, writable by administrators and readable
// by every user: the build's sysconf folder (/etc for a system install).
// Nothing the installed programs read can move it; only a test program
// points it elsewhere, through the hook below, so its tests can use a folder
// of their own.

#include <QString>

QString SystemFolder();

// pFolder answers the folder to use instead, or an empty text for the usual
// one. Test programs only: the console never calls it.
void SetSystemFolderSourceForTests(QString (*pFolder)());
