// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of a port window: one per serial port of the device, in port
// order, with the demon status lamp (the row image), the five counters and
// the settings texts made from the port's configuration record. The
// statistics and settings lists show column subsets of it (CPortColumnsModel)
// and the demon log reads its settings texts and images. From successive
// reports each row also has its Tx and Rx rates and the errors that came
// since the report before; rising errors are marked.

#include "port/port_column_texts.h"
#include "devlink/port_report.h"
#include "port/port_rates.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class IDeviceSource;
struct DeviceKey;

// Column 0 is the port label; then the statistics, then the settings.
enum PortModelColumn {
    kPortColumnLabel,
    kPortColumnTxBytes,
    kPortColumnRxBytes,
    kPortColumnRxParity,
    kPortColumnRxFraming,
    kPortColumnRxOverrun,
    kPortColumnTxRate,
    kPortColumnRxRate,
    kPortColumnNewErrors,
    kPortColumnName,
    kPortColumnType,
    kPortColumnProtocol,
    kPortColumnRemote,
    kPortColumnSpeed,
    kPortColumnData,
    kPortColumnParity,
    kPortColumnStop,
    kPortModelColumnCount
};
inline constexpr int kPortCounterCount = 5;
// Row image of a status that is none of the device's three.
inline constexpr int kUnknownStatusImage = 3;

class CPortModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Milliseconds of a steady clock, for the rates; tests set it.
    void SetClock(std::function<std::int64_t()> nowMs) { m_nowMs = std::move(nowMs); }
    static std::int64_t SteadyMs();

    // One row per announced port (at most 48), counters "0", image 0; no
    // rows for a key that names no device.
    void Refill(const IDeviceSource& source, DeviceKey key);
    void Clear();
    struct StatusChange {
        int nRow = 0;
        std::uint8_t demonStatus = 0;
    };
    struct StatusUpdate {
        PortMask taken = 0;                // the ports whose rows took a report
        std::vector<StatusChange> changes; // in the order of the reports
    };
    // The status reports of one receive, in the order they came. Each port's
    // row takes the counters; its image changes when the status differs
    // from the one before: the port's earlier report in the run, else the
    // one the source keeps. A port without a row changes nothing. The views
    // are told once, for all the rows the run changed.
    StatusUpdate UpdatePortStatuses(const IDeviceSource& source, DeviceKey key, std::span<const PortReport> reports);
    void SetAllImages(int nImage);
    // A Reset Count went to the port (kAllPorts: every port): its next lower
    // counts are the reset, not a wrap.
    void NoteResetCount(int nPort);

    int PortCount() const { return int(m_rows.size()); }
    int ImageOfRow(int nRow) const;
    // The settings texts of a row as made from the record, bytes as sent.
    SettingsRowTexts SettingsOfRow(int nRow) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int role) const override;

    static int StatusImage(std::uint8_t demonStatus) { return demonStatus <= 2 ? demonStatus : kUnknownStatusImage; }

private:
    struct Row {
        int image = 0;
        std::array<std::uint64_t, kPortCounterCount> counters{};
        SettingsRowTexts settings;
        CPortRates rates;
        std::optional<PortRate> rate;
    };
    QString CellText(int nRow, int nColumn) const;
    QVariant SortKey(int nRow, int nColumn) const;

    std::vector<Row> m_rows;
    std::function<std::int64_t()> m_nowMs = SteadyMs;
};

// One port list's columns of the port model: the label and either the
// statistics or the settings columns.
class CPortColumnsModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class List { Statistics, Settings };
    explicit CPortColumnsModel(List list, QObject* pParent = nullptr);

protected:
    bool filterAcceptsColumn(int nSourceColumn, const QModelIndex& sourceParent) const override;

private:
    List m_list;
};
