// SPDX-License-Identifier: GPL-3.0-or-later
// The shortcuts' command lines: the stored browser command's parsing, the
// browser, link and telnet commands for an address, and what is reported
// when nothing can be started.

#include "fake_launcher.h"
#include "overview/shortcut_commands.h"
#include "overview/shortcut_launch.h"
#include "support/scripted_prompter.h"

#include <QtGlobal>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Follows a shortcut from the stored text to the launched program. ParseBrowserCommand splits the
// stored value, BrowserCommandFor and TelnetCommands build command lines, and OpenWebConfigurator
// and OpenTelnet pass them to a launcher. CFakeLauncher records the calls and plays back queued
// results, and CScriptedPrompter collects the messages, so no browser or terminal is started. A
// parse case names the stored value, the program text expected from it and the finished command
// with its parts joined by bars.
struct ParseCase {
    const char* szName;
    const char* szValue;
    const char* szProgram;
    bool bQuoted;
    const char* szCommand; // the program and its arguments for 192.168.0.10
};

// GoogleTest finds this overload through the parameter's namespace and uses it to print a case.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* pOut)
{
    *pOut << c.szValue;
}

class CBrowserCommandParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CBrowserCommandParseTest, TakesTheProgramAndBuildsTheCommand)
{
    const ParseCase& c = GetParam();
    const std::optional<BrowserProgram> browser = ParseBrowserCommand(QByteArray(c.szValue));
    ASSERT_TRUE(browser.has_value());
    EXPECT_EQ(browser->programText, QByteArray(c.szProgram));
    EXPECT_EQ(browser->bQuoted, c.bQuoted);
    const ProgramCommand command = BrowserCommandFor(*browser, "192.168.0.10");
    // The bar shows where the command is split. A quoted path keeps its blank in one piece, while
    // the unquoted "BROWSE.EXE -url" becomes a program and a separate argument.
    EXPECT_EQ((QStringList{command.strProgram} + command.arguments).join(QLatin1Char('|')),
              QString::fromLatin1(c.szCommand));
}

// The last argument turns szName into the end of the test name, so the names must be unique and
// free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, CBrowserCommandParseTest,
    ::testing::Values(
        // The quoted program: its path keeps its blanks, the rest goes.
        ParseCase{"QuotedProgram", "\"C:\\Program Files\\Web\\browse.exe\" -nohome",
                  "C:\\Program Files\\Web\\browse.exe", true, "C:\\Program Files\\Web\\browse.exe|192.168.0.10"},
        // Unquoted with a quoted argument: the quote at position 18 leaves 17 characters.
        ParseCase{"QuotedArgument", "C:\\WEB\\BROWSE.EXE \"%1\"", "C:\\WEB\\BROWSE.EXE", false,
                  "C:\\WEB\\BROWSE.EXE|192.168.0.10"},
        // An argument before the quoted one stays, ahead of the address.
        ParseCase{"ArgumentBeforeQuoted", "C:\\WEB\\BROWSE.EXE -url \"%1\"", "C:\\WEB\\BROWSE.EXE -url", false,
                  "C:\\WEB\\BROWSE.EXE|-url|192.168.0.10"},
        // No quote at all: the whole value is the program.
        ParseCase{"NoQuote", "/usr/bin/firefox", "/usr/bin/firefox", false, "/usr/bin/firefox|192.168.0.10"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.szName); });

TEST(BrowserCommandParse, LeadingQuoteNeverClosedGivesNoProgram)
{
    // Without a closing quote the end of the path is unknown, so the result is empty and not a
    // guess up to the first blank.
    EXPECT_FALSE(ParseBrowserCommand("\"C:\\Program Files\\browse.exe -nohome").has_value());
}

TEST(ShortcutCommands, LinkAndTelnetForAnAddress)
{
    EXPECT_EQ(WebConfiguratorUrl("10.0.0.5"), QStringLiteral("http://10.0.0.5/"));
    // The order matters, because OpenTelnet tries the commands from first to last.
    const std::vector<ProgramCommand> telnet = TelnetCommands("10.0.0.5");
    ASSERT_EQ(telnet.size(), 2u);
    EXPECT_EQ(telnet[0].strProgram, QStringLiteral("x-terminal-emulator"));
    EXPECT_EQ(telnet[1].strProgram, QStringLiteral("xterm"));
    for (const ProgramCommand& command : telnet)
        EXPECT_EQ(command.arguments, (QStringList{"-e", "telnet", "10.0.0.5"}));
}

TEST(ShortcutLaunch, WebConfiguratorOpensTheDeviceLinkOnTheDesktop)
{
    CFakeLauncher launcher;
    CScriptedPrompter prompter;
    OpenWebConfigurator(launcher, prompter, "10.0.0.5");
    // With no stored browser command the full link goes to the desktop, recorded as "url"; a
    // program that is started directly is recorded as "run".
    EXPECT_EQ(launcher.m_calls, QStringList{"url http://10.0.0.5/"});
    EXPECT_TRUE(prompter.TakeMessages().isEmpty());
}

TEST(ShortcutLaunch, WebConfiguratorRunsAStoredBrowserCommand)
{
    CFakeLauncher launcher;
    CScriptedPrompter prompter;
    launcher.m_storedBrowserCommand = "/opt/web/browse -url \"%1\"";
    OpenWebConfigurator(launcher, prompter, "10.0.0.5");
    EXPECT_EQ(launcher.m_calls, QStringList{"run /opt/web/browse -url 10.0.0.5"});
    EXPECT_TRUE(prompter.TakeMessages().isEmpty());
}

TEST(ShortcutLaunch, BrowserThatCannotStartIsReportedWithItsReason)
{
    struct Case {
        // Empty means that no browser command is stored, which differs from a stored value that
        // cannot be used.
        std::optional<QByteArray> stored;
        LaunchResult result;
        QString message;
        QStringList calls;
    };
    const Case cases[] = {
        // The desktop has no program for web links.
        {std::nullopt,
         {false, ENOENT},
         QStringLiteral("No web browser could be started for http://10.0.0.5/:\n") + qt_error_string(ENOENT),
         {"url http://10.0.0.5/"}},
        // The stored browser exists but may not be run.
        {QByteArray("/opt/web/browse"),
         {false, EACCES},
         QStringLiteral("The web browser \"/opt/web/browse\" could not be started:\n") + qt_error_string(EACCES),
         {"run /opt/web/browse 10.0.0.5"}},
        // A stored value that names no program: the browser cannot be found, nothing runs.
        {QByteArray("\"/opt/web/browse"),
         {true, 0},
         QStringLiteral("Can't Access Registry(2)\nSo can't find default Browser"),
         {}},
        {QByteArray(" \"%1\""),
         {true, 0},
         QStringLiteral("Can't Access Registry(2)\nSo can't find default Browser"),
         {}},
    };
    for (const Case& c : cases) {
        CFakeLauncher launcher;
        CScriptedPrompter prompter;
        launcher.m_storedBrowserCommand = c.stored;
        // In the last two cases this success is never consumed. One value has an unclosed quote
        // and the other only a blank before its quote, so neither yields a program, and the
        // message appears without a launch.
        launcher.m_results.push_back(c.result);
        OpenWebConfigurator(launcher, prompter, "10.0.0.5");
        EXPECT_EQ(prompter.TakeMessages(), QStringList{c.message}) << c.calls.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(launcher.m_calls, c.calls);
    }
}

TEST(ShortcutLaunch, TelnetTriesTheTerminalsInTurn)
{
    CFakeLauncher launcher;
    CScriptedPrompter prompter;
    // The results are used up in order: the first terminal fails, the second starts. A failure
    // that is followed by a success is not reported.
    launcher.m_results = {{false, ENOENT}, {true, 0}};
    OpenTelnet(launcher, prompter, "10.0.0.5");
    EXPECT_EQ(launcher.m_calls,
              (QStringList{"run x-terminal-emulator -e telnet 10.0.0.5", "run xterm -e telnet 10.0.0.5"}));
    EXPECT_TRUE(prompter.TakeMessages().isEmpty());

    // The first terminal that starts ends the search.
    CFakeLauncher first;
    // This launcher has no queued results, and the launch then counts as started, so xterm is not
    // tried.
    OpenTelnet(first, prompter, "10.0.0.5");
    EXPECT_EQ(first.m_calls, QStringList{"run x-terminal-emulator -e telnet 10.0.0.5"});
    EXPECT_TRUE(prompter.TakeMessages().isEmpty());
}

TEST(ShortcutLaunch, TelnetWithoutAnyTerminalSaysWhyEachFailed)
{
    CFakeLauncher launcher;
    CScriptedPrompter prompter;
    // Two different errors show that each reason is listed beside its own terminal, in the order
    // of the attempts, within a single message.
    launcher.m_results = {{false, ENOENT}, {false, EACCES}};
    OpenTelnet(launcher, prompter, "10.0.0.5");
    EXPECT_EQ(launcher.m_calls.size(), 2);
    EXPECT_EQ(prompter.TakeMessages(),
              QStringList{QStringLiteral("No terminal could be started to run telnet 10.0.0.5:\nx-terminal-emulator: ")
                          + qt_error_string(ENOENT) + QStringLiteral("\nxterm: ") + qt_error_string(EACCES)});
}

} // namespace
