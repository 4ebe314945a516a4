// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/shortcut_commands.h"

// Turns a stored browser command line and a device's address into programs with argument lists,
// and builds the web link and the telnet commands; nothing is started here. ParseBrowserCommand
// cuts the line at its first quoted argument, so firefox -new "x" becomes firefox -new, and
// BrowserCommandFor then appends the address.
std::optional<BrowserProgram> ParseBrowserCommand(const QByteArray& value)
{
    if (value.startsWith('"')) {
        const qsizetype close = value.indexOf('"', 1);
        if (close < 0)
            return std::nullopt;
        return BrowserProgram{value.mid(1, close - 1), true};
    }
    const qsizetype quote = value.indexOf('"');
    if (quote < 0)
        return BrowserProgram{value, false};
    // The character before the quote, normally the blank ahead of a quoted
    // argument, goes with it.
    return BrowserProgram{value.left(quote - 1), false};
}

ProgramCommand BrowserCommandFor(const BrowserProgram& browser, const QByteArray& ipText)
{
    const QString text = QString::fromLocal8Bit(browser.programText);
    QStringList parts = browser.bQuoted ? QStringList{text} : text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ProgramCommand command;
    // Text of blanks alone leaves no parts, and takeFirst needs one; the program then stays empty,
    // which OpenWebConfigurator tests for.
    if (!parts.isEmpty())
        command.strProgram = parts.takeFirst();
    command.arguments = parts;
    command.arguments.append(QString::fromLatin1(ipText));
    return command;
}

QString WebConfiguratorUrl(const QByteArray& ipText)
{
    return QStringLiteral("http://%1/").arg(QString::fromLatin1(ipText));
}

std::vector<ProgramCommand> TelnetCommands(const QByteArray& ipText)
{
    const QStringList arguments{QStringLiteral("-e"), QStringLiteral("telnet"), QString::fromLatin1(ipText)};
    return {{QStringLiteral("x-terminal-emulator"), arguments}, {QStringLiteral("xterm"), arguments}};
}
