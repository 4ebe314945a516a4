#include "overview/shortcut_launch.h"

#include "overview/shortcut_commands.h"
#include "platform/core/program_launcher.h"
#include "platform/core/prompter.h"

#include <cerrno>

void OpenWebConfigurator(CProgramLauncher& launcher, CPrompter& prompter, const QByteArray& ipText)
{
    LaunchResult result;
    if (const std::optional<QByteArray> stored = launcher.BrowserCommand()) {
        const std::optional<BrowserProgram> browser = ParseBrowserCommand(*stored);
        if (!browser) {
            result = {false, ENOENT};
        } else {
            const ProgramCommand command = BrowserCommandFor(*browser, ipText);
            result = command.strProgram.isEmpty() ? LaunchResult{false, ENOENT}
                                                  : launcher.StartDetached(command.strProgram, command.arguments);
        }
    } else {
        result = launcher.OpenUrl(WebConfiguratorUrl(ipText));
    }
    if (!result.bStarted)
        prompter.MessageBox(QString::fromLatin1(kNoBrowserText).arg(result.nErrorCode));
}

void OpenTelnet(CProgramLauncher& launcher, const QByteArray& ipText)
{
    for (const ProgramCommand& command : TelnetCommands(ipText)) {
        if (launcher.StartDetached(command.strProgram, command.arguments).bStarted)
            return;
    }
}
