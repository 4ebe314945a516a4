// SPDX-License-Identifier: GPL-3.0-or-later
// tavimoor-cap: summarises, dumps, exports, checks and prints DataScope capture files.

#include "cap_commands.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args += QString::fromLocal8Bit(argv[i]);
    QFile in;
    QFile out;
    QFile err;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly)
        || !err.open(stderr, QIODevice::WriteOnly))
        return kExitUsage;
    const int nStatus = RunCapTool(args, in, out, err);
    out.flush();
    err.flush();
    return nStatus;
}
