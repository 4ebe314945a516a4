// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's history of device events: connects, losses, returns, a MAC
// seen on a second connection, group and address changes and demon status
// changes of every device, newest first, the last 10,000 kept in memory. It
// also remembers when each lost device was lost, for the all-devices list,
// and tells a device that comes back after a loss from a new one.

#include "devlink/device_events.h"

#include <QAbstractTableModel>
#include <QHash>
#include <deque>

enum DeviceEventColumn {
    kEventColumnTime,
    kEventColumnDevice,
    kEventColumnMac,
    kEventColumnIp,
    kEventColumnEvent,
    kEventColumnDetails,
    // The collector a broker's device event comes from; empty for this console's own.
    kEventColumnCollector,
    kEventColumnCount
};

// Why a connection was refused, in words ("every slot holds a connected device").
QString RefusalText(RefusalReason reason);

class CDeviceEventHistory final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kDefaultCapacity = 10000;

    explicit CDeviceEventHistory(int nCapacity = kDefaultCapacity, QObject* pParent = nullptr);

    // Keeps the event when it is one the history lists; a device that
    // arrives after it was lost (its slot freed meanwhile) is recorded as
    // returned. Returns the event as recorded, kind possibly changed.
    DeviceEvent Record(const DeviceEvent& event);
    // Lists the event as it stands, when it is of a kind the history lists.
    void Keep(const DeviceEvent& event);
    // When the device was last lost; invalid when it was not, or is back.
    QDateTime LostTime(const QByteArray& macText) const;

    int Count() const { return int(m_entries.size()); }
    // Some listed event comes from a collector.
    bool HasCollectors() const { return m_nFromCollectors > 0; }
    // The event of a row (0: the newest), as recorded.
    const DeviceEvent& EventAt(int nRow) const { return m_entries.at(std::size_t(nRow)).event; }
    // Texts of a row as the window shows them (also the CSV fields).
    QString Text(int nRow, int nColumn) const;
    static QString EventWord(DeviceEventKind kind);
    static QString Details(const DeviceEvent& event);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int role) const override;

private:
    struct Entry {
        DeviceEvent event;
        QString details;
    };
    static bool IsListed(DeviceEventKind kind);

    int m_nCapacity;
    std::deque<Entry> m_entries; // newest first
    int m_nFromCollectors = 0;   // entries that name a collector
    QHash<QByteArray, QDateTime> m_lostAt;
};
