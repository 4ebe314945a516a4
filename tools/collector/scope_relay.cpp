// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope_relay.h"

#include "devlink/wire.h"

QByteArray CScopeRelay::TakeRecords()
{
    QByteArray records;
    records.swap(m_baRecords);
    return records;
}

void CScopeRelay::AppendRecord(const std::uint8_t* record, int nDataLength)
{
    if (nDataLength < 0)
        return;
    // The head's length field is rewritten from the bytes the frame really
    // holds, so a reader that follows the lengths stays in step.
    const qsizetype start = m_baRecords.size();
    m_baRecords.append(reinterpret_cast<const char*>(record), kScopeHeadSize + nDataLength);
    WriteBE16(reinterpret_cast<std::uint8_t*>(m_baRecords.data() + start + 2), std::uint16_t(nDataLength));
}

void CScopeRelay::CloseDocument()
{
    if (m_onClose)
        m_onClose();
}
