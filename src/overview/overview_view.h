#pragma once
// The group overview's list: one item per device of the group, as a
// seven-column detail list or as large icons. It tracks the selected
// device for the port window and the "Config" shortcuts, and the device
// link keeps it current through IOverviewSink.

#include "devlink/window_sinks.h"
#include "overview/overview_host.h"
#include "platform/ui/list_control.h"
#include "platform/ui/view.h"

#include <QByteArray>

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

    void InsertDevice(bool bAppend, int nSlot) override;
    void OnActivePortsChanged(int nColumn, int nSlot) override;
    int ItemCount() const override { return GetItemCount(); }
    void DeleteFirstItemWithMac(const QByteArray& macText) override;
    void SetImageForMac(const QByteArray& macText, int nImage) override;

    int SelSlot() const { return m_nSelSlot; }
    const QByteArray& Group() const { return m_strGroup; }

private:
    void MapViewCommands();
    void OnItemChanged(int nItem, bool bSelected);
    void OnDoubleClick();
    // The slot that holds the selected device now: the tracked slot while it
    // still holds that MAC, else a slot in use that does; -1 when none.
    int SelectedDeviceSlot();
    int FindItemByMac(const QByteArray& macText, int nStart = 0) const;

    OverviewHost m_host;
    QByteArray m_strGroup;
    int m_nSelSlot = -1;
    QByteArray m_selectedMac;
};
