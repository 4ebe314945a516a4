// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/listen_state_text.h"

// Puts the state of the listening port and of the broker link into words, from the arguments
// alone. An empty error or reason is replaced by a general phrase, so the text has no gap.
QString ListenStateText(const ListenResult& result)
{
    if (result.bListening)
        return QStringLiteral("Listening on port %1").arg(result.wPort);
    const QString reason = result.strError.isEmpty() ? QStringLiteral("unknown error") : result.strError;
    // The reason goes in last, so a "%1" inside it is not taken for a place to fill.
    return QStringLiteral("Not listening on port %1: %2").arg(result.wPort).arg(reason);
}

QString NotAPortText(std::uint32_t nPort)
{
    return QStringLiteral("Not listening: %1 is not a TCP port").arg(nPort);
}

QString BrokerStateText(BrokerLinkState state, const QString& strUrl, const QString& strReason)
{
    switch (state) {
    case BrokerLinkState::Local: break;
    case BrokerLinkState::WaitingForLogin: return QStringLiteral("Fleet broker %1: waiting for the login").arg(strUrl);
    case BrokerLinkState::Connecting: return QStringLiteral("Fleet broker %1: connecting").arg(strUrl);
    case BrokerLinkState::Attached: return QStringLiteral("Attached to fleet broker %1").arg(strUrl);
    case BrokerLinkState::Lost:
        return QStringLiteral("Fleet broker %1 lost (%2): trying again")
            .arg(strUrl, strReason.isEmpty() ? QStringLiteral("no answer") : strReason);
    }
    // Local ends here with an empty string: there is no broker to speak of.
    return {};
}
