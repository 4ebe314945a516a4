// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window sinks for device-link tests: each call is stored as a line in one
// shared log, so the order across windows can be asserted.

#include "devlink/window_sinks.h"
#include "devlink/wire.h"

#include <QByteArray>
#include <functional>
#include <string>
#include <vector>

class CCallLog {
public:
    void Add(std::string call) { m_calls.push_back(std::move(call)); }
    std::vector<std::string> Take() { return std::exchange(m_calls, {}); }
    const std::vector<std::string>& Calls() const { return m_calls; }

private:
    std::vector<std::string> m_calls;
};

class CRecordingDocument final : public IDeviceDocument {
public:
    CRecordingDocument(CCallLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // What closing the window does to the slot links (a real window clears them).
    std::function<void()> m_onClose;
    bool m_bClosed = false;
    void CloseDocument() override;

private:
    CCallLog& m_log;
    std::string m_name;
};

class CRecordingOverview final : public IOverviewSink {
public:
    struct Item {
        QByteArray mac;
        int nImage;
    };
    explicit CRecordingOverview(CCallLog& log) : m_log(log) {}
    std::vector<Item> m_items;

    void InsertDevice(bool bAppend, DeviceKey key) override;
    void OnActivePortsChanged(int nColumn, DeviceKey key) override;
    int ItemCount() const override { return int(m_items.size()); }
    void DeleteFirstItemWithMac(const QByteArray& macText) override;
    void SetImageForMac(const QByteArray& macText, int nImage) override;

private:
    CCallLog& m_log;
};

class CRecordingPort final : public IPortSink {
public:
    explicit CRecordingPort(CCallLog& log) : m_log(log) {}
    bool m_bLogging = false;
    QByteArray m_baLogText;
    int m_nSlot = -1;
    // Ports above this one have no row in the window and are not taken.
    int m_nShownPorts = kMaxPorts;
    // What the window does after it took a status (a message box's nested loop).
    std::function<void(int nPort)> m_onStatus;

    // One log line for each report, so that the log does not depend on how
    // the reads fell.
    PortMask UpdatePortStatuses(std::span<const PortReport> reports) override;
    void SetDevice(DeviceKey key) override;
    void RefillPorts() override;
    void SetAllPortImages(int nImage) override;
    bool IsLogging() const override { return m_bLogging; }
    void AppendLogText(const QByteArray& text) override;
    void WriteLogConfig() override;
    void OnDeviceGone() override;

private:
    CCallLog& m_log;
};

class CRecordingScope final : public IScopeSink {
public:
    struct Record {
        int direction;
        int speedCode;
        std::uint32_t timeStamp;
        QByteArray data;
        int nDataLength;
    };
    explicit CRecordingScope(CCallLog& log) : m_log(log) {}
    std::vector<Record> m_records;
    bool m_bRunning = false;
    int m_nSlot = -1;

    void AppendRecord(const std::uint8_t* record, int nDataLength) override;
    void Start() override;
    void Stop() override;
    void SetDevice(DeviceKey key) override;
    void OnDeviceGone() override;
    void OnScopeRefused(const QString& strReason) override;
    std::uint32_t StackedRecordTime(int, std::uint8_t) const override { return 0; }

private:
    CCallLog& m_log;
};

class CRecordingTree final : public IGroupTreeSink {
public:
    explicit CRecordingTree(CCallLog& log) : m_log(log) {}
    void AddDevice(DeviceKey key) override;
    void RemoveDevice(DeviceKey key) override;
    void MarkDisconnected(DeviceKey key) override;
    void DeleteDeviceNode(DeviceKey key) override;

private:
    CCallLog& m_log;
};
