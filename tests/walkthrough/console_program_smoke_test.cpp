// SPDX-License-Identifier: GPL-3.0-or-later
// The built console program on its own: started as the user starts it
// (under the offscreen platform, with a settings folder, runtime folder and
// system folder of the test's own), it takes a small simulated fleet, keeps
// serving it through a poll period, and ends cleanly on SIGTERM.

#include "settings/settings_keys.h"
#include "sim_fleet_process.h"
#include "support/event_wait.h"
#include "support/free_port.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

bool Accepts(quint16 wPort)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, wPort);
    const bool bConnected = probe.waitForConnected(500);
    probe.abort();
    return bConnected;
}

// Starts the console and waits until it listens (or ended).
void StartConsole(QProcess& console, const QProcessEnvironment& environment, quint16 wPort)
{
    console.setProcessEnvironment(environment);
    console.setProgram(QStringLiteral(NMS_CONSOLE_PROGRAM));
    console.start();
    ASSERT_TRUE(console.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return Accepts(wPort) || console.state() == QProcess::NotRunning; }, 30000));
}

// SIGTERM closes the main window as the user would: the program ends with
// exit code 0.
bool EndsCleanlyOnSigterm(QProcess& console)
{
    console.terminate();
    if (!console.waitForFinished(15000))
        return false;
    return console.exitStatus() == QProcess::NormalExit && console.exitCode() == 0;
}

TEST(ConsoleProgram, ServesASimulatedFleetAndEndsOnSigterm)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* szName : {"etc", "tmp"})
        ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromLatin1(szName)));
    // The settings folder is this process's own (the test entry set it).
    const quint16 wPort = FreeListenPort();
    ASSERT_NE(wPort, 0);
    ASSERT_TRUE(WriteSettingNumber(Setting::ListeningPort, wPort));
    const QString strRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_TRUE(QDir().mkpath(strRuntime));
    QFile::setPermissions(strRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TAVIMOOR_SYSCONF_DIR"), folder.filePath(QStringLiteral("etc")));
    environment.insert(QStringLiteral("TMPDIR"), folder.filePath(QStringLiteral("tmp")));
    QProcess console;
    StartConsole(console, environment, wPort);
    ASSERT_EQ(console.state(), QProcess::Running) << console.readAllStandardError().toStdString();

    // Longer than the console's 15 s poll period.
    CSimFleetProcess fleet(folder.path(), QStringLiteral("smoke"));
    const std::vector<SimDeviceSpec> devices{
        {"02-54-30-00-00-01", "Smoke-1", "Lab", "", "10.9.0.1", {"A, RS232, active, 10.200.9.1:4001, 9600, 8N1"}},
        {"02-54-30-00-00-02", "Smoke-2", "Lab", "", "10.9.0.2", {"B, RS485, passive, 0.0.0.0:0, 9600, 8N1"}},
        {"02-54-30-00-00-03", "Smoke-3", "Hall", "", "10.9.0.3", {"C, RS422, telnet, 10.200.9.3:23, 19200, 7E1"}},
    };
    ASSERT_TRUE(fleet.Start(wPort, devices, {QStringLiteral("--duration"), QStringLiteral("17")}));
    ASSERT_TRUE(WaitUntil([&] { return !fleet.IsRunning(); }, 40000));
    EXPECT_TRUE(fleet.Stop());
    ASSERT_EQ(fleet.SummaryLines().size(), 3) << fleet.ErrorOutput().toStdString();
    for (const SimDeviceSpec& device : devices) {
        SCOPED_TRACE(device.name.toStdString());
        EXPECT_EQ(fleet.Counter(device.name, QStringLiteral("greetings")), 1);
        EXPECT_GE(fleet.Counter(device.name, QStringLiteral("polls")), 1);
        EXPECT_EQ(fleet.Counter(device.name, QStringLiteral("reconnects")), 0);
    }
    EXPECT_EQ(console.state(), QProcess::Running);

    EXPECT_TRUE(EndsCleanlyOnSigterm(console))
        << "status " << int(console.exitStatus()) << " code " << console.exitCode() << "\n"
        << console.readAllStandardError().toStdString();

    // A clean end takes its single-instance socket with it.
    EXPECT_FALSE(QFile::exists(QDir(strRuntime).filePath(QStringLiteral("TavimoorNMS"))));
    QProcess nextConsole;
    StartConsole(nextConsole, environment, wPort);
    EXPECT_EQ(nextConsole.state(), QProcess::Running) << nextConsole.readAllStandardError().toStdString();
    EXPECT_TRUE(EndsCleanlyOnSigterm(nextConsole));
}

} // namespace
