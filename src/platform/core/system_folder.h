#pragma once
// The system configuration folder, writable by administrators and readable
// by every user: the build's sysconf folder (/etc for a system install).
// In builds with tests, TAVIMOOR_SYSCONF_DIR moves it, so tests can use a
// folder of their own; a shipped build has no such door past the login.

#include <QString>

QString SystemFolder();
