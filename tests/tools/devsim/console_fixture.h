// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A console core (a real CDeviceLink on an ephemeral loopback port with
// recording sinks) and a simulated fleet connected to it, both on the test
// thread.

#include "devlink/device_link.h"
#include "sim_fleet.h"
#include "support/fixed_link_preferences.h"
#include "support/recording_sinks.h"
#include "support/scripted_prompter.h"

#include <gtest/gtest.h>
#include <memory>

struct PortStatusCall {
    int nPort;
    int demonStatus;
    std::uint32_t txBytes;
    std::uint32_t rxBytes;
};

class CConsoleFixture : public ::testing::Test {
protected:
    // Starts the console with the timings, then a fleet against it.
    void StartConsole(LinkTimings timings = {});
    void StartFleet(std::vector<SimDeviceConfig> configs, SimOptions options);
    // The in-use slot that holds the device's MAC, -1 when none.
    int SlotOf(const SimDeviceConfig& device) const;
    int InUseSlotsWithMac(const SimDeviceConfig& device) const;
    // Waits until every device of the fleet has its identity in a slot.
    bool WaitForIdentities(int timeoutMs = 5000);
    // Binds recording port and DataScope windows to the slot.
    void BindPortWindow(int nSlot);
    void BindScopeWindow(int nSlot);
    // The UpdatePortStatus calls among the log lines.
    static std::vector<PortStatusCall> StatusCalls(const std::vector<std::string>& calls);

    CScriptedPrompter m_prompter;
    CFixedPreferences m_preferences;
    CCallLog m_log;
    CRecordingTree m_tree{m_log};
    CRecordingDocument m_portDoc{m_log, "portDoc"};
    CRecordingPort m_port{m_log};
    CRecordingDocument m_scopeDoc{m_log, "scopeDoc"};
    CRecordingScope m_scope{m_log};
    std::unique_ptr<CDeviceLink> m_pLink;
    std::unique_ptr<CSimFleet> m_pFleet;
    std::vector<SimDeviceConfig> m_configs;
};

// A fleet file with two devices of known ports, for exact checks.
std::vector<SimDeviceConfig> KnownFleet();
// Simulator options against a console on the port, with a fast status rate.
SimOptions FastOptions(quint16 port);
