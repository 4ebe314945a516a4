// SPDX-License-Identifier: GPL-3.0-or-later
// The console program under SIGTERM or SIGHUP (its terminal closed) during
// its start-up: a stop that comes before the event loop runs, or while the
// login asks for the password, ends the program cleanly (exit 0), with no
// instance socket and no listener left.

#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/free_port.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

bool Accepts(quint16 wPort)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, wPort);
    const bool bConnected = probe.waitForConnected(300);
    probe.abort();
    return bConnected;
}

// The program catches the signal (its handler is in place) once the
// signal's bit shows in the caught mask of its status.
bool Catches(qint64 nPid, int nSignal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(nPid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (nSignal - 1)) & 1;
    }
    return false;
}

struct StartupStopCase {
    const char* name;
    int nSignal;
    int nDelayMs; // after the handler is in place
};

class CConsoleStartupStopTest : public ::testing::TestWithParam<StartupStopCase> {};

TEST_P(CConsoleStartupStopTest, EndsCleanlyWithNothingLeft)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* szName : {"etc", "tmp", "run"})
        ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromLatin1(szName)));
    QFile::setPermissions(folder.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A password is set (the empty one): the login asks.
    QFile password(folder.filePath(QStringLiteral("etc/TavimoorNMS")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.close();
    const quint16 wPort = FreeListenPort();
    ASSERT_NE(wPort, 0);
    ASSERT_TRUE(WriteSettingNumber(Setting::ListeningPort, wPort));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TAVIMOOR_SYSCONF_DIR"), folder.filePath(QStringLiteral("etc")));
    environment.insert(QStringLiteral("TMPDIR"), folder.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("run")));
    QProcess console;
    console.setProcessEnvironment(environment);
    console.start(QStringLiteral(NMS_CONSOLE_PROGRAM), {});
    ASSERT_TRUE(console.waitForStarted(10000));
    const int nSignal = GetParam().nSignal;
    ASSERT_TRUE(WaitUntil(
        [&] { return Catches(console.processId(), SIGTERM) && Catches(console.processId(), nSignal); }, 20000));
    QThread::msleep(static_cast<unsigned long>(GetParam().nDelayMs));
    ASSERT_EQ(::kill(pid_t(console.processId()), nSignal), 0);
    EXPECT_TRUE(console.waitForFinished(15000)) << "still running after signal " << nSignal;
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0) << console.readAllStandardError().toStdString();
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("run"))).isEmpty());
    EXPECT_FALSE(Accepts(wPort));
    if (console.state() != QProcess::NotRunning) {
        console.kill();
        console.waitForFinished();
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, CConsoleStartupStopTest,
                         ::testing::Values(StartupStopCase{"BeforeTheEventLoop", SIGTERM, 0},
                                           StartupStopCase{"DuringTheLogin", SIGTERM, 1500},
                                           StartupStopCase{"HangUpDuringTheLogin", SIGHUP, 1500}),
                         [](const ::testing::TestParamInfo<StartupStopCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
