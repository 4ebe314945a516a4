// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Device Events" window: the console's event history, newest first,
// narrowed to the devices whose name, MAC or IP address contains the filter
// text, within a time range (older events read back from the device store),
// and saved as a CSV file.

#include "fleet/device_event_filter.h"
#include "fleet/device_event_range.h"

#include <QWidget>
#include <cstdint>
#include <memory>

class CDeviceStore;
class CPrompter;
class CDeviceEventHistory;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeView;

class CDeviceEventsWindow final : public QWidget {
    Q_OBJECT
public:
    // Without an open store the ranges list what the history holds.
    CDeviceEventsWindow(CDeviceEventHistory& history, CPrompter& prompter, CDeviceStore* pStore = nullptr,
                        QWidget* pParent = nullptr);
    ~CDeviceEventsWindow() override;

    // Asks for a file name and writes the listed events there as CSV.
    void SaveAsCsv();
    // The listed events as CSV (RFC 4180, UTF-8).
    QByteArray ListedCsv() const;

    // Lists the range's events, and from then on the new ones too; a store
    // that cannot be read is said in the count line and the latest are listed.
    void ShowRange(EventRange range);

    // The days the store keeps events (0: for ever), shown with a store only.
    void SetRetentionDays(std::uint32_t nDays);

    QLineEdit* FilterBox() const { return m_pFilterBox; }
    QComboBox* RangeBox() const { return m_pRangeBox; }
    QTreeView* List() const { return m_pList; }
    CDeviceEventFilter& Filter() { return m_filter; }
    QSpinBox* RetentionBox() const { return m_pRetention; }

Q_SIGNALS:
    // The user chose how many days the store keeps; older events go at the next start.
    void RetentionDaysChanged(std::uint32_t nDays);

private:
    void ShowCount();

    CDeviceEventHistory& m_history;
    CPrompter& m_prompter;
    CDeviceStore* m_pStore;
    std::unique_ptr<CDeviceEventHistory> m_pRanged; // null: the latest are listed
    QString m_strRangeError;
    CDeviceEventFilter m_filter;
    QLineEdit* m_pFilterBox;
    QComboBox* m_pRangeBox;
    QTreeView* m_pList;
    QLabel* m_pCount;
    QSpinBox* m_pRetention;
    QPushButton* m_pSave;
};
