// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event history as the "Device Events" window lists it: the events of
// the devices whose name, MAC address or IP address contains the filter
// text (ignoring case); every event while the text is empty. The collector
// column is there while some event comes from a collector (a fleet
// broker's), in the list and in its CSV alike.

#include <QSortFilterProxyModel>

class CDeviceEventFilter final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetDeviceText(const QString& text);
    QString DeviceText() const { return m_strText; }
    // The source is a CDeviceEventHistory.
    void setSourceModel(QAbstractItemModel* pSource) override;

protected:
    bool filterAcceptsRow(int nSourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int nSourceColumn, const QModelIndex& sourceParent) const override;

private:
    bool SourceHasCollectors() const;
    void FollowCollectors();

    QString m_strText;
    bool m_bCollectors = false;
    QList<QMetaObject::Connection> m_sourceWatch;
};
