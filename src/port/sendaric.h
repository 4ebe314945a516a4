// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port window's form view: one row per serial port of the device in two
// lists, the statistics list (counters) and the settings list (the port
// configuration), one shown at a time, with the demon status lamps as row
// images. It opens the DataScope of the selected port, resets counters on
// the device and writes the demon log.

#include "devlink/device_source.h"
#include "platform/core/recorder.h"
#include "platform/ui/image_list.h"
#include "platform/ui/view.h"
#include "port/port_model.h"
#include "port/port_options.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class CListControl;
class CPrompter;

class CSendaric final : public QWidget, public CView, public IPortSink {
    Q_OBJECT
public:
    static constexpr int IDD = 166;
    static constexpr int IDC_LIST_STAT = 1005;
    static constexpr int IDC_LIST_SET = 1006;
    // Row image of a status that is none of the device's three.
    static constexpr int kUnknownStatusImage = ::kUnknownStatusImage;
    static constexpr int kLampSize = 16;

    CSendaric(IDeviceSource& source, PortOptions options);
    ~CSendaric() override;

    QWidget* GetWidget() override { return this; }
    void OnInitialUpdate() override;
    void OnDestroy() override;

    // IPortSink
    PortMask UpdatePortStatuses(std::span<const PortReport> reports) override;
    void SetDevice(DeviceKey key) override { m_key = key; }
    void RefillPorts() override;
    void SetAllPortImages(int nImage) override;
    bool IsLogging() const override { return m_bLogging; }
    void AppendLogText(const QByteArray& text) override;
    void WriteLogConfig() override;
    void OnResetCountSent(int nPort) override { m_ports.NoteResetCount(nPort); }
    void OnDeviceGone() override;

    void LoggingStart();
    // Stops the demon log and asks where to save it; Cancel discards it.
    void SaveLog();
    void WriteLogEvent(int nRow, std::uint8_t demonStatus);

    // The view waits for the user in a nested event loop.
    bool IsInPrompt() const { return m_nPromptDepth > 0; }
    // The window shows a device whose connection is up.
    bool ShowsConnectedDevice() const;
    // The destroy steps that concern the device, run early when the window
    // has to stay until a prompt is answered.
    void LeaveDevice();

    DeviceKey GetDevice() const { return m_key; }
    int SelectedPort() const { return m_nSelPort; }
    CListControl& StatisticsList() const { return *m_pListStat; }
    CListControl& SettingsList() const { return *m_pListSet; }
    const CPortModel& Ports() const { return m_ports; }
    QString TempLogPath() const { return m_log.TempPath(); }
    // The list shown, statistics or settings.
    CListControl& ShownList() const;
    // The running demon log: its bytes and start time.
    const CRecorder& LogRecorder() const { return m_log; }
    QByteArray LogName() const { return m_baLogName; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void MapPortCommands();
    void FitColumns();
    void ShowList(CListControl* pShown);
    // pMirror: the other list, which takes over a selection.
    void OnItemChanged(CListControl* pMirror, int nRow, bool bSelected);
    void OnDataScope();
    // Reset Count: every selected port, reported in the status bar and the
    // device's events.
    void ResetSelectedPorts();
    void ResetPorts(const QList<int>& ports);
    // The lists' context menu: Reset Count (asked once, naming how many),
    // DataScope, Copy.
    void ShowPortMenu(const QPoint& globalPos);
    void ConfirmResetSelectedPorts();
    QList<int> SelectedPorts() const;
    void ShowStatus(const QString& strText);
    // The device's identity while the window names one.
    const DeviceInfo* BoundDevice() const;
    CPrompter& Prompter() const;
    QDateTime Now() const;

    bool WriteLog(const QByteArray& text);
    void StopAfterWriteFailure();
    // Runs a prompt; a close that came meanwhile is completed afterwards.
    void RunPrompt(const std::function<void()>& prompt);
    void CompletePendingClose();

    IDeviceSource& m_source;
    PortOptions m_options;
    CPortModel m_ports;
    CPortColumnsModel m_statColumns{CPortColumnsModel::List::Statistics};
    CPortColumnsModel m_setColumns{CPortColumnsModel::List::Settings};
    CListControl* m_pListSet;
    CListControl* m_pListStat;
    CImageList m_statusImages;
    CRecorder m_log;
    bool m_bLogging = false;
    QByteArray m_baLogName;
    int m_nSelPort = 0;
    // A click on the empty part of the shown list is deselecting it.
    bool m_bClearingShown = false;
    DeviceKey m_key;
    int m_nPromptDepth = 0;
    // Logging Start is writing the header and first block.
    bool m_bStartingLog = false;
};
