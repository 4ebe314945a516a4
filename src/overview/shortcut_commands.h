// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the "Config" shortcuts of the overview run for a device's address:
// the program taken from a stored browser command line, the link for the
// desktop's opener, and the terminal commands that run telnet.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The browser program out of a stored command line: the text between the
// leading quotes, or the text before the blank ahead of the first quoted
// argument (earlier arguments stay), or the whole line. None when the
// leading quote is never closed.
struct BrowserProgram {
    QByteArray programText;
    bool bQuoted = false; // the program was quoted: one path, blanks and all
};
std::optional<BrowserProgram> ParseBrowserCommand(const QByteArray& value);

struct ProgramCommand {
    QString strProgram;
    QStringList arguments;
};

// The program with the address as its last argument. Blanks part the
// arguments of an unquoted program text.
ProgramCommand BrowserCommandFor(const BrowserProgram& browser, const QByteArray& ipText);

// "http://a.b.c.d/".
QString WebConfiguratorUrl(const QByteArray& ipText);

// Telnet to the address in a terminal, in the order to try.
std::vector<ProgramCommand> TelnetCommands(const QByteArray& ipText);
