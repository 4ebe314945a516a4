// SPDX-License-Identifier: GPL-3.0-or-later
// The built tavimoor-devsim program: its help, its summary and its signals.

#include "console_fixture.h"
#include "support/event_wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>

namespace {

// Runs the built simulator as a child process and judges it from outside: by its exit code, its
// output and the slots it fills in a console link. Where the console takes part, it must be
// listening before the process starts, because its port goes on the command line. Those tests wait
// with WaitUntil() and not with waitForFinished(), so that the console's events keep running on
// this thread while the child talks to it.
QString ProgramPath()
{
    return QStringLiteral(NMS_DEVSIM_PROGRAM);
}

// Reading takes the output out of the process, so a second call would not return the same lines.
// Empty parts are skipped, so the final line break adds no line.
QStringList SummaryLinesOf(QProcess& process)
{
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The pattern is anchored at both ends, so extra text on a line fails. Counts that depend on
// timing may be any number, while greetings=1, reconnects=0 and resets=0 demand one undisturbed
// connection.
const QRegularExpression kSummaryLine(
    QStringLiteral("^name=\\S+ mac=([0-9a-f]{2}-){5}[0-9a-f]{2} greetings=1 polls=\\d+ commands=\\d+ frames_sent=\\d+ "
                   "bytes_sent=\\d+ reconnects=0 resets=0$"));

} // namespace

TEST(DevsimProgram, HelpDocumentsEveryOption)
{
    QProcess process;
    process.start(ProgramPath(), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    for (const char* option : {"--host", "--port", "--count", "--seed", "--groups", "--ports", "--config",
                               "--status-interval", "--duration", "--silent-after", "--close-after", "--return-after",
                               "--split", "--garbage", "--oversize", "--duplicate-mac", "--flood", "--help"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

TEST(DevsimProgram, RefusesBadOptionsWithoutConnecting)
{
    QProcess process;
    process.start(ProgramPath(), {QStringLiteral("--host"), QStringLiteral("0.0.0.0")});
    ASSERT_TRUE(process.waitForFinished(10000));
    // Bad options give exit code 2 and a message on the error stream only, so a reader of the
    // summary lines gets nothing to misread.
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(process.readAllStandardError().contains("--host"));
}

TEST_F(CConsoleFixture, ProgramPrintsOneSummaryLinePerDeviceAfterItsDuration)
{
    StartConsole();
    QProcess process;
    process.start(ProgramPath(),
                  {QStringLiteral("--port"), QString::number(m_pLink->GetListenResult().wPort),
                   QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--duration"), QStringLiteral("1")});
    ASSERT_TRUE(WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(process.exitCode(), 0);
    const QStringList lines = SummaryLinesOf(process);
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_TRUE(kSummaryLine.match(line).hasMatch()) << line.toStdString();
    // The process has ended by now, yet its three slots are still counted: a device that
    // disconnects keeps its slot.
    EXPECT_EQ(m_pLink->UsedSlotCount(), 3);
}

TEST_F(CConsoleFixture, ProgramStopsOnSigterm)
{
    StartConsole();
    QProcess process;
    process.start(ProgramPath(), {QStringLiteral("--port"), QString::number(m_pLink->GetListenResult().wPort)});
    // A port count other than 0 shows that the identity has arrived. A signal sent earlier could
    // stop the program before its greeting, and the summary would not match.
    ASSERT_TRUE(WaitUntil([&] { return m_pLink->Slot(0).Info().portCount != 0; }, 15000));
    process.terminate();
    ASSERT_TRUE(WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 15000));
    // A normal exit means that the program handled the signal and ended by itself; being killed by
    // it would count as a crash.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QStringList lines = SummaryLinesOf(process);
    // No --count was given, so the single line also checks the default of one device.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(kSummaryLine.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

TEST_F(CConsoleFixture, ProgramPlaysTheDevicesOfAFleetFile)
{
    StartConsole();
    // The directory and the fleet file in it are removed when this object goes out of scope, so it
    // has to outlive the process.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plant.fleet"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("device\nmac = 00-90-e8-aa-bb-01\nname = Kiln\ngroup = Plant-B\n"
               "port = Burner, RS485, active, 10.0.0.9:4001, 19200, 8E1\n");
    // Closing writes out the buffered text before the child opens the file.
    file.close();
    QProcess process;
    process.start(ProgramPath(),
                  {QStringLiteral("--port"), QString::number(m_pLink->GetListenResult().wPort),
                   QStringLiteral("--config"), path, QStringLiteral("--duration"), QStringLiteral("0.5")});
    ASSERT_TRUE(WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 15000));
    const QStringList lines = SummaryLinesOf(process);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("name=Kiln mac=00-90-e8-aa-bb-01 greetings=1 ")))
        << lines[0].toStdString();
    // The speed read from the slot shows that the port line made the whole way from the file
    // through the child to the console. The slot still holds it after the child has ended.
    EXPECT_EQ(m_pLink->Slot(0).PortConfigOf(0).speed, 19200u);
}
