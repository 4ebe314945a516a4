// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_reader.h"

#include <cstring>

// Collects bytes until they form a whole command frame, then reports it. A wrong start or end byte
// makes Resync shift the kept bytes to the next possible start, so a frame may arrive split over
// several calls.
void CCommandReader::Feed(const QByteArray& bytes, const std::function<void(const DeviceCommand&)>& onCommand)
{
    for (const char c : bytes) {
        m_pending[m_nPending++] = static_cast<std::uint8_t>(c);
        if (m_pending[0] != kFrameStart) {
            Resync();
            continue;
        }
        if (m_nPending == kCommandFrameLength && m_pending[kCommandEndAt] != kFrameEnd) {
            Resync();
            continue;
        }
        const int needed = m_pending[kCommandAt] == CMD_GREETING ? kGreetingFrameLength : kCommandFrameLength;
        if (m_nPending < needed)
            continue;
        DeviceCommand command;
        command.command = m_pending[kCommandAt];
        command.argument = m_pending[kCommandArgumentAt];
        if (needed == kGreetingFrameLength)
            command.clock = ReadBE32(m_pending + kGreetingClockAt);
        // Emptied before the callback, so a Clear made from inside it leaves the reader
        // consistent.
        m_nPending = 0;
        onCommand(command);
    }
}

// Drops the first kept byte and any that follow up to the next start byte.
void CCommandReader::Resync()
{
    // The first byte has already failed as a start, so the search begins after it.
    int skip = 1;
    while (skip < m_nPending && m_pending[skip] != kFrameStart)
        ++skip;
    m_nPending -= skip;
    std::memmove(m_pending, m_pending + skip, std::size_t(m_nPending));
}
