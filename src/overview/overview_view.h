// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The group overview's list: a view of the group's overview model, as a
// seven-column detail list or as large icons, with a filter box above it
// and columns that sort when their heading is clicked. It tracks the
// selected device for the port window and the "Config" shortcuts; the
// device link keeps the rows current through IOverviewSink, which this view
// passes to the model and answers by attaching the device to this window. The
// all-devices list is the same view over every group, kept current from
// the source's device events instead; no device is attached to it.

#include "devlink/device_events.h"
#include "devlink/window_sinks.h"
#include "overview/device_actions.h"
#include "overview/overview_filter_model.h"
#include "overview/overview_host.h"
#include "overview/overview_model.h"
#include "platform/ui/list_control.h"
#include "platform/ui/view.h"

#include <QByteArray>
#include <QTimer>

class QComboBox;
class QLineEdit;

class CTavimoorNMSView final : public CListControl, public CView, public IOverviewSink {
    Q_OBJECT
public:
    explicit CTavimoorNMSView(OverviewHost host);
    ~CTavimoorNMSView() override;

    QWidget* GetWidget() override { return this; }
    // Wide enough for the seven columns, as a new child window opens.
    QSize sizeHint() const override;
    // Columns, images and the devices of the group the tree has selected.
    void OnInitialUpdate() override;
    // Frees the slots' links to this window and the group's table row.
    void OnDestroy() override;

    void InsertDevice(bool bAppend, DeviceKey key) override;
    void OnActivePortsChanged(int nColumn, DeviceKey key) override;
    int ItemCount() const override { return m_model.ItemCount(); }
    void DeleteFirstItemWithMac(const QByteArray& macText) override;
    void SetImageForMac(const QByteArray& macText, int nImage) override;

    DeviceKey SelKey() const { return m_selKey; }
    const QByteArray& Group() const { return m_baGroup; }
    COverviewModel& Model() { return m_model; }
    COverviewFilterModel& Filter() { return m_filter; }
    QLineEdit* FilterBox() const { return m_pFilterBox; }
    // All / Connected / Lost, beside the filter box.
    QComboBox* StateBox() const { return m_pStateBox; }
    CDeviceActions& Actions() { return m_actions; }
    // The MAC texts of the selected rows, in list order.
    QList<QByteArray> SelectedMacs() const;
    // The context menu for the selected rows, at a point on the screen.
    void ShowContextMenu(const QPoint& globalPos);

private:
    void MapViewCommands();
    void FitColumns();
    void FillAllDevices();
    void OnDeviceEvent(const DeviceEvent& event);
    void OnFilterEdited(const QString& text);
    void ShowCount();
    void ShowStatus(const QString& strText);
    void ForgetHiddenSelection();
    void OnItemChanged(int nItem, bool bSelected);
    void OnDoubleClick();
    // The device selected now: the tracked key while it still names that
    // MAC, else a device that has it; invalid when none.
    DeviceKey SelectedDevice();

    OverviewHost m_host;
    COverviewModel m_model;
    COverviewFilterModel m_filter;
    QLineEdit* m_pFilterBox;
    QComboBox* m_pStateBox;
    CDeviceActions m_actions;
    // Moves the "Away For" durations on.
    QTimer m_awayTimer;
    QByteArray m_baGroup;
    DeviceKey m_selKey;
    QByteArray m_baSelectedMac;
};
