// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows of one device for the receive fuzz target, built on the same
// widget-free cores the real windows use: the overview model, the port
// model with the demon log lines, the DataScope timeline and a running
// capture file. Each call checks what the link hands it.

#include "datascope/capture_writer.h"
#include "datascope/timeline_model.h"
#include "devlink/device_link.h"
#include "devlink/device_text.h"
#include "overview/overview_model.h"
#include "platform/core/prompter.h"
#include "port/demon_log_format.h"
#include "port/port_model.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdlib>
#include <memory>

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Answers every prompt the way a modal box does: it runs a nested event loop
// (here: delivers what is posted) and remembers how deep prompts nest.
class CNestingPrompter final : public CPrompter {
public:
    static constexpr int kMaxDepth = 2;
    int m_nPrompts = 0;
    int m_nMaxDepth = 0;

    void MessageBox(const QString& text, Icon) override
    {
        Require(!text.isEmpty());
        RunNestedLoop();
    }
    // Yes: a cancelled save is then discarded, as after the user confirms.
    bool AskYesNo(const QString&) override { return RunNestedLoop(), true; }
    std::optional<QString> GetOpenFileName(const FileDialogRequest&) override { return RunNestedLoop(), std::nullopt; }
    std::optional<QString> GetSaveFileName(const FileDialogRequest&) override { return RunNestedLoop(), std::nullopt; }
    std::optional<std::uint32_t> ChooseColor(std::uint32_t) override { return RunNestedLoop(), std::nullopt; }
    std::optional<QString> BrowseForFolder(const QString&, const QString&) override
    {
        return RunNestedLoop(), std::nullopt;
    }
    void Beep(int, int) override {}
    // A notice does not wait: no nested loop.
    void ShowNotice(const QString& text) override { Require(!text.isEmpty()); }

private:
    void RunNestedLoop()
    {
        ++m_nPrompts;
        ++m_nDepth;
        m_nMaxDepth = std::max(m_nMaxDepth, m_nDepth);
        Require(m_nDepth <= kMaxDepth);
        QCoreApplication::sendPostedEvents();
        --m_nDepth;
    }
    int m_nDepth = 0;
};

class CFuzzWindows final : public IDeviceDocument, public IPortSink, public IScopeSink {
public:
    static constexpr int kTimelineCapacity = 4096;
    static constexpr std::uint32_t kCaptureRestartBytes = 1u << 20;

    // Captures go to strFolder.
    CFuzzWindows(CDeviceLink& link, const QString& strFolder)
        : m_link(link), m_strFolder(strFolder), m_pOverview(std::make_unique<COverviewModel>(link.Source()))
    {
        Require(m_timeline.ResizeTimeline(kTimelineCapacity));
        QString error;
        Require(m_capture.Start(&error, m_strFolder));
    }

    // Back to a freshly opened set of windows for the slot.
    void Reset(int nSlot)
    {
        m_nSlot = nSlot;
        while (m_pOverview->ItemCount() > 0)
            m_pOverview->DeleteFirstItemWithMac(m_pOverview->MacOfRow(0));
        m_ports.Clear();
        m_baLog.clear();
        m_bLogging = true;
        m_bScopeRunning = true;
        m_timeline.ClearTimeline();
        if (m_capture.TxCaptured() + m_capture.RxCaptured() > kCaptureRestartBytes) {
            m_capture.Discard();
            QString error;
            Require(m_capture.Start(&error, m_strFolder));
        }
    }
    void OpenOn(CDeviceLink& link, int nSlot)
    {
        link.AttachOverview(nSlot, this, m_pOverview.get());
        link.AttachPortWindow(nSlot, this, this);
        link.AttachScopeWindow(nSlot, this, this);
    }

    void CloseDocument() override {}

    COverviewModel& Overview() { return *m_pOverview; }
    // The overview's rows follow the link's calls; each row's MAC column is its key.
    void CheckOverview() const
    {
        for (int row = 0; row < m_pOverview->ItemCount(); ++row)
            Require(m_pOverview->TextOf(row, kMacColumn).toLatin1() == m_pOverview->MacOfRow(row));
    }

    // As the port view: the model takes the reports; a status change is logged.
    PortMask UpdatePortStatuses(std::span<const PortReport> reports) override
    {
        for (const PortReport& report : reports)
            Require(report.nPort >= 1 && report.nPort <= kMaxPorts);
        CheckedSlot(m_nSlot);
        const CPortModel::StatusUpdate update = m_ports.UpdatePortStatuses(m_link.Source(), LocalDeviceKey(m_nSlot),
                                                                           reports);
        Require(update.taken >> m_ports.PortCount() == 0);
        for (const CPortModel::StatusChange& change : update.changes) {
            Require(update.taken & PortBit(change.nRow + 1));
            if (m_bLogging)
                AppendLogText(
                    LogEventLine(Now(), change.nRow, m_ports.SettingsOfRow(change.nRow).protocol, change.demonStatus));
        }
        return update.taken;
    }
    void SetDevice(DeviceKey key) override
    {
        const int nSlot = LocalSlotOf(key, m_link.SlotCount());
        CheckedSlot(nSlot);
        m_nSlot = nSlot;
    }
    void RefillPorts() override
    {
        const CDeviceSocket& slot = CheckedSlot(m_nSlot);
        m_ports.Refill(m_link.Source(), LocalDeviceKey(m_nSlot));
        Require(m_ports.PortCount() == slot.Info().portCount && m_ports.PortCount() <= kMaxPorts);
    }
    void SetAllPortImages(int nImage) override
    {
        Require(nImage >= 0 && nImage <= 3);
        m_ports.SetAllImages(nImage);
    }
    bool IsLogging() const override { return m_bLogging; }
    void AppendLogText(const QByteArray& text) override
    {
        Require(!text.isEmpty() && text.endsWith('\n'));
        if (m_baLog.size() > 65536)
            m_baLog.clear();
        m_baLog += text;
    }
    void WriteLogConfig() override
    {
        const CDeviceSocket& slot = CheckedSlot(m_nSlot);
        QByteArray block = LogSystemPart(slot.Info());
        Require(m_ports.PortCount() <= slot.Info().portCount);
        for (int k = 0; k < m_ports.PortCount(); ++k)
            block += LogPortLine(k, m_ports.ImageOfRow(k), m_ports.SettingsOfRow(k));
        AppendLogText(block + LogConfigClosing());
    }

    // As the DataScope view: into the timeline, and into the capture file.
    void AppendRecord(const std::uint8_t* record, int nDataLength) override
    {
        Require(nDataLength >= 0);
        // Every byte the link vouches for is read, so one outside the frame shows.
        std::uint32_t sum = 0;
        for (int k = 0; k < kScopeHeadSize + nDataLength; ++k)
            sum += record[k];
        m_dwSum += sum;
        const TimelineAppend append = m_timeline.AppendRecord(record, nDataLength);
        Require(m_timeline.Count() >= 0 && m_timeline.Count() <= m_timeline.Capacity());
        if (!append.bTaken)
            return;
        Require(append.nFirst >= 0 && append.nFirst + append.nLength <= m_timeline.Capacity());
        Require(m_capture.WriteRecord(record, nDataLength));
    }
    void Start() override { m_bScopeRunning = true; }
    void Stop() override { m_bScopeRunning = false; }
    std::uint32_t StackedRecordTime(int nDataLength, std::uint8_t speedCode) const override
    {
        return m_timeline.StackedTime(nDataLength, speedCode);
    }
    // Port and DataScope view alike: the slot is gone, so no call names it again.
    void OnDeviceGone() override
    {
        m_nSlot = -1;
        m_bScopeRunning = false;
    }

private:
    CDeviceSocket& CheckedSlot(int nSlot)
    {
        Require(nSlot >= 0 && nSlot < kSlotCount);
        return m_link.Slot(nSlot);
    }
public:
    // A fixed moment in UTC: no time zone lookups per line.
    static QDateTime Now()
    {
        static const QDateTime moment = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        return moment;
    }

private:
    CDeviceLink& m_link;
    QString m_strFolder;
    int m_nSlot = -1;
    std::unique_ptr<COverviewModel> m_pOverview;
    CPortModel m_ports;
    QByteArray m_baLog;
    bool m_bLogging = true;
    bool m_bScopeRunning = true;
    std::uint32_t m_dwSum = 0;
    CTimelineModel m_timeline;
    CCaptureWriter m_capture;
};
