// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A TCP port for a server a test starts itself (the console, a collector,
// Prometheus, mosquitto). Ports the kernel hands out for port 0 are the
// ephemeral ones every outgoing connection also takes its source port from,
// so a port probed there and listened on a moment later may be taken by
// then; ports below that range are never handed to clients.

#include <QtGlobal>

// A random port in 20000-31999 that can be listened on, on every address,
// now and that is not wTaken; 0 when none was found.
quint16 FreeListenPort(quint16 wTaken = 0);
