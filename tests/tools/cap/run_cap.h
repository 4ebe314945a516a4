// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the built tavimoor-cap program and collects what it printed.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

struct CapRun {
    int nExitCode = -1;
    QByteArray out;
    QByteArray err;
};

// input goes to the program's standard input, which is then closed.
inline CapRun RunCap(const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral(NMS_CAP_TOOL), args);
    if (!process.waitForStarted(60000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    CapRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.nExitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
