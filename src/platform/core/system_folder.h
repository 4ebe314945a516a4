#pragma once
// The system configuration folder, writable by administrators and readable
// by every user: the build's sysconf folder (/etc for a system install).
// TAVIMOOR_SYSCONF_DIR moves it, so tests can use a folder of their own.

#include <QString>

QString SystemFolder();
