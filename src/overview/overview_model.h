// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of a device overview: one per device of a group (or, for the
// all-devices list, of every group), kept in the order the list has always
// had: a device is appended when it first reports and keeps its row, with
// fresh texts, when it reports again; rows are matched by MAC text, first
// match wins. Rows are copies made when a device reports, so a device that
// drops keeps its last texts. The list views show this model; the device
// link reaches it through IOverviewSink.

#include "devlink/device_source.h"
#include "overview/overview_texts.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <array>
#include <functional>
#include <vector>

inline constexpr int kOverviewGroupColumn = kOverviewColumnCount;
inline constexpr int kOverviewLastSeenColumn = kOverviewColumnCount + 1;
inline constexpr int kOverviewAwayColumn = kOverviewColumnCount + 2;
// The collector a broker's device comes from; empty for the console's own devices.
inline constexpr int kOverviewCollectorColumn = kOverviewColumnCount + 3;
inline constexpr int kAllDevicesColumnCount = kOverviewColumnCount + 4;
inline constexpr int kImageConnected = 0;
inline constexpr int kImageDisconnected = 1;

class COverviewModel final : public QAbstractTableModel, public IOverviewSink {
    Q_OBJECT
public:
    enum class Scope { Group, AllDevices };

    explicit COverviewModel(const IDeviceSource& source, Scope scope = Scope::Group, QObject* pParent = nullptr);
    ~COverviewModel() override;

    Scope GetScope() const { return m_scope; }

    // IOverviewSink. InsertDevice with bAppend false replaces the first row
    // with the device's MAC text in place; otherwise (or with no such row) it
    // appends. The image is 0 while the device is connected, else 1.
    void InsertDevice(bool bAppend, DeviceKey key) override;
    void OnActivePortsChanged(int nColumn, DeviceKey key) override;
    int ItemCount() const override { return int(m_rows.size()); }
    void DeleteFirstItemWithMac(const QByteArray& macText) override;
    void SetImageForMac(const QByteArray& macText, int nImage) override;

    // Every row with the MAC shows the device as lost at that moment.
    void MarkLost(const QByteArray& macText, const QDateTime& when);
    // Where a device that is already lost when it is listed gets its
    // "Last Seen" time; where it knows none, the source's loss time stands.
    void SetLostTimeSource(std::function<QDateTime(const QByteArray& macText)> source);
    // The moment "Away For" counts to (tests set it); RefreshAwayTimes
    // tells the views that the durations moved on.
    void SetClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void RefreshAwayTimes();

    // First row from nStart with the MAC text; -1 when none.
    int FindRowByMac(const QByteArray& macText, int nStart = 0) const;
    QByteArray MacOfRow(int nRow) const;
    int ImageOfRow(int nRow) const;
    // Some row names the collector its device comes from.
    bool HasCollectors() const;
    QString TextOf(int nRow, int nColumn) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QByteArray mac;
        std::array<QString, kAllDevicesColumnCount> texts;
        quint32 ipKey = 0;
        qint64 startKey = 0;
        int activePorts = 0;
        int image = kImageConnected;
        // The collector it comes from (empty for this console's own), shown
        // as the row's tip; when it is away, "collector offline" instead of a loss time.
        QString strCollector;
        bool bCollectorOffline = false;
        // Milliseconds since 1970 of the loss; a connected device sorts last.
        qint64 lastSeenKey = 0;
    };

    Row MakeRow(const SourceDevice& device) const;
    void SetLastSeen(Row& row, const QDateTime& when) const;
    QVariant SortKey(const Row& row, int nColumn) const;
    void EmitRowChanged(int nRow);

    const IDeviceSource& m_source;
    Scope m_scope;
    std::vector<Row> m_rows;
    // The first row of each MAC, so a fleet of thousands is matched at once.
    QHash<QByteArray, int> m_firstRowOf;
    QString AwayText(const Row& row) const;

    std::function<QDateTime(const QByteArray&)> m_lostTime;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
};
