// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console core as the soak tests run it: a real CDeviceLink listening on
// loopback, with every slot's port and DataScope links pointing at counting
// sinks, and no prompt ever shown (an oversized frame only counts one).

#include "datascope/timeline_model.h"
#include "devlink/device_link.h"
#include "support/counting_port_sink.h"
#include "support/fixed_link_preferences.h"
#include "support/quiet_prompter.h"

#include <QByteArray>
#include <QSet>
#include <array>
#include <optional>

// A DataScope of one slot: the records go into a real timeline model.
class CTimelineScopeSink final : public IScopeSink {
public:
    CTimelineScopeSink();
    void AppendRecord(const std::uint8_t* record, int nDataLength) override;
    void Start() override {}
    void Stop() override {}
    void SetDevice(DeviceKey) override {}
    void OnDeviceGone() override {}
    std::uint32_t StackedRecordTime(int nDataLength, std::uint8_t speedCode) const override
    {
        return m_model.StackedTime(nDataLength, speedCode);
    }
    qint64 m_nTxBytes = 0;
    qint64 m_nRxBytes = 0;

private:
    CTimelineModel m_model;
};

class CSoakConsole {
public:
    explicit CSoakConsole(LinkTimings timings = {});
    ~CSoakConsole();

    bool Listen();
    quint16 Port() const { return m_link.GetListenResult().wPort; }
    CDeviceLink& Link() { return m_link; }
    const CDeviceLink& Link() const { return m_link; }
    CFixedPreferences& Preferences() { return m_preferences; }
    int Messages() const { return m_prompter.m_nMessages; }

    // Every slot's port window link points at its counting sink (a window
    // that stays open whatever happens to the connection).
    void AttachPortSinks();
    void AttachScopeSink(int nSlot);
    const CCountingPortSink& PortSink(int nSlot) const { return m_portSinks[std::size_t(nSlot)]; }
    const CTimelineScopeSink& ScopeSink() const { return m_scopeSink; }
    std::array<qint64, kSlotCount> PortFrameCounts() const;

    // Slots whose connection is up and whose device has identified itself.
    int ConnectedIdentified() const;
    QSet<QByteArray> ConnectedIdentifiedMacs() const;
    // The slot of the connected, identified device with the MAC; -1 if none.
    int SlotOfMac(const QByteArray& macText) const;
    // Sends the command to every connected, identified slot.
    void SendToAll(int command, int argument);

private:
    class CStayingDocument final : public IDeviceDocument {
    public:
        void CloseDocument() override {}
    };
    void DetachSinks();

    CQuietPrompter m_prompter;
    CFixedPreferences m_preferences{false, false, false};
    CDeviceLink m_link;
    std::array<CCountingPortSink, kSlotCount> m_portSinks;
    CStayingDocument m_document;
    CTimelineScopeSink m_scopeSink;
};
