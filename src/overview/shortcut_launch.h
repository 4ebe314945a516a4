// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Web Configurator" and "Telnet" shortcuts: start the browser or a
// telnet terminal on a device's address through the program launcher.
// A program that cannot be started is reported through the prompter.

#include <QByteArray>

class CPrompter;
class CProgramLauncher;

// A stored browser command that names no program: no browser can be found.
inline constexpr const char* kNoBrowserText = "Can't Access Registry(%1)\nSo can't find default Browser";
// The browser program was found but did not start: the program and the reason.
inline constexpr const char* kBrowserNotStartedText = "The web browser \"%1\" could not be started:\n%2";
// The desktop has no program for web links: the link and the reason.
inline constexpr const char* kNoLinkHandlerText = "No web browser could be started for %1:\n%2";
// No terminal started: the address, then one line per terminal tried with its reason.
inline constexpr const char* kNoTerminalText = "No terminal could be started to run telnet %1:\n%2";

void OpenWebConfigurator(CProgramLauncher& launcher, CPrompter& prompter, const QByteArray& ipText);
// Tries the terminals in turn; when none starts, each one's reason is reported.
void OpenTelnet(CProgramLauncher& launcher, CPrompter& prompter, const QByteArray& ipText);
