// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts the console's command frames out of the bytes a simulated device
// receives. Bytes that cannot begin a command are skipped one at a time, so
// the reader finds its way back after any damage; it keeps at most 8 bytes.

#include "devlink/wire.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

struct DeviceCommand {
    std::uint8_t command = 0;
    std::uint8_t argument = 0;
    std::uint32_t clock = 0; // CMD_GREETING only: the console's clock
};

class CCommandReader {
public:
    void Feed(const QByteArray& bytes, const std::function<void(const DeviceCommand&)>& onCommand);
    void Clear() { m_nPending = 0; }

private:
    void Resync();

    std::uint8_t m_pending[kGreetingFrameLength] = {};
    int m_nPending = 0;
};
