// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stands in for a DataScope window of one device port while consoles lease
// it: takes the records the device link hands a DataScope view and gathers
// them, in arrival order and in the capture file's record layout (8-byte
// head, then data), into one message per flush.

#include "devlink/window_sinks.h"

#include <QByteArray>
#include <functional>

class CScopeRelay final : public IScopeSink, public IDeviceDocument {
public:
    CScopeRelay(QByteArray macText, int nPort) : m_baMacText(std::move(macText)), m_nPort(nPort) {}

    const QByteArray& MacText() const { return m_baMacText; }
    int Port() const { return m_nPort; }
    // The connection the scope was started on; 0: not started.
    std::uint32_t m_dwStartedConnection = 0;
    // Whether the device link still holds this relay in a slot.
    bool IsBound() const { return m_bBound; }
    void NoteBound() { m_bBound = true; }
    void NoteUnbound() { m_bBound = false; }

    // The records gathered since the last take; empty when none.
    QByteArray TakeRecords();
    qsizetype PendingBytes() const { return m_baRecords.size(); }

    void AppendRecord(const std::uint8_t* record, int nDataLength) override;
    void Start() override {}
    void Stop() override {}
    void SetDevice(DeviceKey) override {}
    void OnDeviceGone() override { m_bBound = false; }
    // As a DataScope view stamps the closing records: after the latest record relayed.
    std::uint32_t StackedRecordTime(int nDataLength, std::uint8_t speedCode) const override;
    // The link closes the "window" of a device it deletes: it is unbound.
    void CloseDocument() override;
    void SetCloseHandler(std::function<void()> onClose) { m_onClose = std::move(onClose); }

private:
    QByteArray m_baMacText;
    int m_nPort;
    bool m_bBound = false;
    QByteArray m_baRecords;
    bool m_bRelayed = false;
    std::uint32_t m_dwLatestTime = 0;
    std::function<void()> m_onClose;
};
