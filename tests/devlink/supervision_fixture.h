// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device link listening on a loopback port, with devices played by tests,
// windows that record every call, a tick count and a clock the test sets,
// and the preferences read from the temporary settings store.

#include "devlink/device_link.h"
#include "devlink/settings_link_preferences.h"
#include "support/recording_sinks.h"
#include "support/scripted_prompter.h"
#include "support/test_peer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Calls = std::vector<std::string>;

class CSupervisionTest : public ::testing::Test {
protected:
    static constexpr std::uint8_t kMacTail = 7;
    static constexpr const char* kMacText = "00-90-e8-00-00-07";

    void SetUp() override;
    void TearDown() override;

    // The link's local moment: Thu Dec 25 14:30:00 2003.
    static QDateTime Now();
    quint16 Port() const { return m_pLink->GetListenResult().wPort; }
    CDeviceSocket& Slot(int i) { return m_pLink->Slot(i); }

    // Connects a device, waits for its greeting and checks the slot it got.
    std::unique_ptr<CTestPeer> ConnectDevice(int nExpectedSlot);
    // Sends bytes and lets the link handle the receive and what it posts.
    void Deliver(CTestPeer& peer, const Bytes& bytes);
    void Identify(CTestPeer& peer, std::uint8_t macTail = kMacTail);
    // Links the recording windows to the slot; closing a window clears the
    // links of whichever slot holds it, as the real windows do.
    void OpenWindows(int nSlot);
    // What the device received so far (the peer's buffer, filled from the socket).
    static QByteArray Received(CTestPeer& peer);
    // Lets the supervision run a few rounds at the current tick value.
    void RunSupervisionRounds();
    bool WaitForSlotFree(int nSlot);
    bool WaitForDisconnected(int nSlot);

    LinkTimings m_timings{60000, 10, 20000, 10};
    int m_nSlotCount = kSlotCount;
    // Value the injected tick count returns, and how often it was read.
    std::uint32_t m_dwNow = 1000;
    int m_nTickReads = 0;
    std::function<std::uint32_t()> m_tick = [this] { return m_dwNow; };

    std::map<const CTestPeer*, int> m_peerSlots;

    CScriptedPrompter m_prompter;
    CSettingsLinkPreferences m_preferences;
    std::unique_ptr<CDeviceLink> m_pLink;
    CCallLog m_log;
    CRecordingTree m_tree{m_log};
    CRecordingOverview m_overview{m_log};
    CRecordingDocument m_overviewDoc{m_log, "overviewDoc"};
    CRecordingPort m_port{m_log};
    CRecordingDocument m_portDoc{m_log, "portDoc"};
    CRecordingScope m_scope{m_log};
    CRecordingDocument m_scopeDoc{m_log, "scopeDoc"};
};
