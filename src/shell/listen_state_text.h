// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words the status bar and the tray tip use for the listening socket
// and for the fleet broker the console is attached to instead.

#include "devlink/device_link.h"

#include <QString>
#include <cstdint>

// "Listening on port 4000", or the port and the system's reason.
QString ListenStateText(const ListenResult& result);
// For a stored "Listening Port" that is no TCP port (0 or above 65535).
QString NotAPortText(std::uint32_t nPort);

enum class BrokerLinkState {
    Local,           // not attached: the console listens for devices
    WaitingForLogin, // attaching once the login is known
    Connecting,
    Attached,
    Lost, // the broker went away; the next try is on its way
};

// "Attached to fleet broker mqtts://host:8883", "...: connecting", "... lost (reason): trying again".
QString BrokerStateText(BrokerLinkState state, const QString& strUrl, const QString& strReason);
