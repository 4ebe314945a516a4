// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every reported port of every device, for View > "All Ports": one row per
// device (by MAC) and port, with its byte counts, Tx/s, Rx/s and the errors
// that came since the report before, kept from the source's port reports.
// Devices report their ports while their port windows watch them.

#include "devlink/device_key.h"
#include "port/port_rates.h"

#include <QAbstractTableModel>
#include <QHash>
#include <vector>

class IDeviceSource;
struct PortReport;

enum AllPortsColumn {
    kAllPortsDevice,
    kAllPortsGroup,
    kAllPortsMac,
    kAllPortsPort,
    kAllPortsTxBytes,
    kAllPortsRxBytes,
    kAllPortsTxRate,
    kAllPortsRxRate,
    kAllPortsNewErrors,
    kAllPortsColumnCount
};

class CAllPortsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CAllPortsModel(IDeviceSource& source, QObject* pParent = nullptr);
    // Milliseconds of a steady clock, for the rates; tests set it.
    void SetClock(std::function<std::int64_t()> nowMs) { m_nowMs = std::move(nowMs); }

    void OnPortReported(DeviceKey key, const PortReport& report);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QByteArray mac;
        QByteArray name;
        QByteArray group;
        int nPort = 0;
        std::uint64_t txBytes = 0;
        std::uint64_t rxBytes = 0;
        CPortRates rates;
        std::optional<PortRate> rate;
    };
    QString Text(const Row& row, int nColumn) const;
    QVariant SortKey(const Row& row, int nColumn) const;

    IDeviceSource& m_source;
    std::vector<Row> m_rows;
    QHash<QByteArray, int> m_rowOf; // "mac/port"
    std::function<std::int64_t()> m_nowMs;
};
