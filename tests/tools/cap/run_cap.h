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

inline CapRun RunCap(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(NMS_CAP_TOOL), args);
    CapRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.nExitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
