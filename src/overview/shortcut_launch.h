#pragma once
// The "Web Configurator" and "Telnet" shortcuts: start the browser or a
// telnet terminal on a device's address through the program launcher.

#include <QByteArray>

class CPrompter;
class CProgramLauncher;

inline constexpr const char* kNoBrowserText = "Can't Access Registry(%1)\nSo can't find default Browser";

// A browser that cannot be started is reported with the system's error number.
void OpenWebConfigurator(CProgramLauncher& launcher, CPrompter& prompter, const QByteArray& ipText);
// Tries the terminals in turn; when none starts, nothing is reported.
void OpenTelnet(CProgramLauncher& launcher, const QByteArray& ipText);
