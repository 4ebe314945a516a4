// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/listen_state_text.h"

QString ListenStateText(const ListenResult& result)
{
    if (result.bListening)
        return QStringLiteral("Listening on port %1").arg(result.wPort);
    const QString reason = result.strError.isEmpty() ? QStringLiteral("unknown error") : result.strError;
    return QStringLiteral("Not listening on port %1: %2").arg(result.wPort).arg(reason);
}

QString NotAPortText(std::uint32_t nPort)
{
    return QStringLiteral("Not listening: %1 is not a TCP port").arg(nPort);
}
