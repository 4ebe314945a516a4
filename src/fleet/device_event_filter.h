// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event history as the "Device Events" window lists it: the events of
// the devices whose name, MAC address or IP address contains the filter
// text (ignoring case); every event while the text is empty.

#include <QSortFilterProxyModel>

class DeviceEventFilter final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetDeviceText(const QString& text);
    QString DeviceText() const { return m_text; }

protected:
    bool filterAcceptsRow(int nSourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_text;
};
