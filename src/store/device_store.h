// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device store: a SQLite file with the registry of known devices and
// the history of device events, for the collector and the console. Reads
// are direct; writes are queued and written together, in one transaction a
// short while after the first of them, so a fleet that reconnects at once
// costs one commit, not one per device. A write that fails keeps its rows
// queued for the next attempt and is reported once until writing works again.

#include "store/store_records.h"

#include <QHash>
#include <QLockFile>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class CDeviceStore : public QObject {
    Q_OBJECT
public:
    // Events kept queued while writes fail; beyond them the oldest are dropped.
    static constexpr int kDefaultMaxQueuedEvents = 100000;

    explicit CDeviceStore(int nFlushDelayMs = 250, int nMaxQueuedEvents = kDefaultMaxQueuedEvents,
                          QObject* pParent = nullptr);
    ~CDeviceStore() override; // writes what is queued

    // Opens the file, making its folder (owner only) and schema when needed.
    // The file is locked for this object: a second program on the same file
    // is refused. False with a reason naming the file.
    bool Open(const QString& strPath, QString& error);
    bool IsOpen() const { return m_bOpen; }
    const QString& Path() const { return m_strPath; }
    // Writes what is queued and closes the file.
    void Close();

    bool LoadDevices(std::vector<RegistryDevice>& out, QString& error);
    bool QueryEvents(const EventQuery& query, std::vector<StoredEvent>& out, QString& error);

    void SaveDevice(const RegistryDevice& device);
    void ForgetDevice(const QByteArray& mac);
    void AddEvent(const StoredEvent& event);
    // Queues the removal of events older than beforeMs with the next write.
    void PruneEventsBefore(qint64 beforeMs);

    // Writes everything queued now. False when the write failed (the rows
    // stay queued).
    bool Flush();
    int QueuedCount() const { return int(m_devices.size() + m_events.size()); }
    // Events dropped because writes kept failing.
    qint64 DroppedEvents() const { return m_nDroppedEvents; }
    bool IsWriting() const { return m_bWriting; }

Q_SIGNALS:
    // Once when writes start failing, with the reason; once when they work again.
    void WriteFailed(const QString& reason);
    void WriteRecovered();

private:
    void Queue();
    bool WriteQueued(QString& error);
    QString Located(const QString& reason) const;

    int m_nFlushDelayMs;
    int m_nMaxQueuedEvents;
    QString m_strPath;
    QString m_strConnection;
    std::unique_ptr<QLockFile> m_pLock;
    bool m_bOpen = false;
    bool m_bWriting = true;
    QTimer m_flushTimer;
    // Per MAC the latest state to write; nullopt: forget the device.
    QHash<QByteArray, std::optional<RegistryDevice>> m_devices;
    std::deque<StoredEvent> m_events;
    qint64 m_nPruneBeforeMs = 0;
    qint64 m_nDroppedEvents = 0;
};
