// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words the status bar and the tray tip use for the listening socket.

#include "devlink/device_link.h"

#include <QString>
#include <cstdint>

// "Listening on port 4000", or the port and the system's reason.
QString ListenStateText(const ListenResult& result);
// For a stored "Listening Port" that is no TCP port (0 or above 65535).
QString NotAPortText(std::uint32_t nPort);
