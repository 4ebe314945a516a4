// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/shortcut_launch.h"

#include "overview/shortcut_commands.h"
#include "platform/core/program_launcher.h"
#include "platform/core/prompter.h"

#include <QStringList>
#include <QtGlobal>
#include <cerrno>

// Starts a browser or a telnet terminal on a device's address and shows a message when that fails.
// A stored browser command takes precedence: once there is one, its failure is reported and the
// desktop's link opener is not tried. OpenTelnet instead falls through its list until one terminal
// starts.
void OpenWebConfigurator(CProgramLauncher& launcher, CPrompter& prompter, const QByteArray& ipText)
{
    if (const std::optional<QByteArray> stored = launcher.BrowserCommand()) {
        const std::optional<BrowserProgram> browser = ParseBrowserCommand(*stored);
        // An unclosed quote and a command without a program both end as an empty program name, so
        // one check covers them.
        const ProgramCommand command = browser ? BrowserCommandFor(*browser, ipText) : ProgramCommand{};
        if (command.strProgram.isEmpty()) {
            prompter.MessageBox(QString::fromLatin1(kNoBrowserText).arg(ENOENT));
            return;
        }
        const LaunchResult result = launcher.StartDetached(command.strProgram, command.arguments);
        // Both values go into one arg call, so a %2 inside the program's path is not taken for a
        // placeholder.
        if (!result.bStarted)
            prompter.MessageBox(QString::fromLatin1(kBrowserNotStartedText)
                                    .arg(command.strProgram, qt_error_string(result.nErrorCode)));
        return;
    }
    const QString strUrl = WebConfiguratorUrl(ipText);
    const LaunchResult result = launcher.OpenUrl(strUrl);
    if (!result.bStarted)
        prompter.MessageBox(QString::fromLatin1(kNoLinkHandlerText).arg(strUrl, qt_error_string(result.nErrorCode)));
}

void OpenTelnet(CProgramLauncher& launcher, CPrompter& prompter, const QByteArray& ipText)
{
    QStringList reasons;
    for (const ProgramCommand& command : TelnetCommands(ipText)) {
        const LaunchResult result = launcher.StartDetached(command.strProgram, command.arguments);
        if (result.bStarted)
            return;
        // Shown only if the loop runs out; a later success discards the reasons gathered so far.
        reasons.append(command.strProgram + QStringLiteral(": ") + qt_error_string(result.nErrorCode));
    }
    prompter.MessageBox(
        QString::fromLatin1(kNoTerminalText).arg(QString::fromLatin1(ipText), reasons.join(QLatin1Char('\n'))));
}
