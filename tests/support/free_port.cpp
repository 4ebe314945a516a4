// SPDX-License-Identifier: GPL-3.0-or-later
#include "free_port.h"

#include <QRandomGenerator>
#include <QTcpServer>

// Tries up to 200 random ports by listening on them; the probe closes on return, which leaves the
// port free for the caller.
quint16 FreeListenPort(quint16 wTaken)
{
    for (int nAttempt = 0; nAttempt < 200; ++nAttempt) {
        const quint16 wPort = quint16(QRandomGenerator::global()->bounded(20000, 32000));
        if (wPort == wTaken)
            continue;
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, wPort))
            return wPort;
    }
    return 0;
}
