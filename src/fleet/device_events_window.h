// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Device Events" window: the console's event history, newest first,
// narrowed to the devices whose name, MAC or IP address contains the filter
// text, and saved as a CSV file.

#include "fleet/device_event_filter.h"

#include <QWidget>

class CPrompter;
class DeviceEventHistory;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

class CDeviceEventsWindow final : public QWidget {
    Q_OBJECT
public:
    CDeviceEventsWindow(DeviceEventHistory& history, CPrompter& prompter, QWidget* pParent = nullptr);
    ~CDeviceEventsWindow() override;

    // Asks for a file name and writes the listed events there as CSV.
    void SaveAsCsv();
    // The listed events as CSV (RFC 4180, UTF-8).
    QByteArray ListedCsv() const;

    QLineEdit* FilterBox() const { return m_pFilterBox; }
    QTreeView* List() const { return m_pList; }
    DeviceEventFilter& Filter() { return m_filter; }

private:
    void ShowCount();

    DeviceEventHistory& m_history;
    CPrompter& m_prompter;
    DeviceEventFilter m_filter;
    QLineEdit* m_pFilterBox;
    QTreeView* m_pList;
    QLabel* m_pCount;
    QPushButton* m_pSave;
};
