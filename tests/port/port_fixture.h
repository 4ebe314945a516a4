// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Port windows under test: a real MDI frame with the port and DataScope
// templates, a real device link listening on loopback, devices played by
// CTestPeer, a scripted Prompter and a clock the test sets.

#include "devlink/device_frames.h"
#include "devlink/device_link.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/mdi_frame.h"
#include "port/sendaric.h"
#include "support/scripted_prompter.h"
#include "support/test_peer.h"

#include <QDateTime>
#include <array>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class CFixedLinkPreferences final : public ILinkPreferences {
public:
    bool m_bAutoDelete = false;
    bool m_bAutoSendaric = true;
    bool m_bAutoDataScope = false;
    bool AutoDelete() const override { return m_bAutoDelete; }
    bool AutoSendaric() const override { return m_bAutoSendaric; }
    bool AutoDataScope() const override { return m_bAutoDataScope; }
};

// A port configuration record with the fields the lists show.
PortConfig MakePortConfig(const char* name, std::uint8_t interfaceType, std::uint8_t protocol,
                          std::array<std::uint8_t, 4> remoteIp, std::uint16_t remotePort, std::uint32_t speed,
                          std::uint8_t lineFormat);
PortStatus MakePortStatus(int nPort, std::uint8_t status, std::uint32_t tx = 0, std::uint32_t rx = 0,
                          std::uint16_t parity = 0, std::uint16_t framing = 0, std::uint16_t overrun = 0);
// The four bytes of a command frame as the device receives it.
QByteArray CommandBytes(int command, int argument);

class CPortFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects a peer and sends its identity; the slot index once the link
    // has taken it, or -1.
    int ConnectDevice(CTestPeer& peer, const DeviceInfo& info, const std::vector<PortConfig>& ports);
    // A device of n ports with plain configurations.
    int ConnectDevice(CTestPeer& peer, std::uint8_t macTail, const char* name, int nPorts);
    // Sends a status report and waits until the slot's port window shows it.
    void SendStatus(CTestPeer& peer, int nSlot, const PortStatus& status);
    // Waits until the peer has received the command frame (since the last take).
    bool WaitForCommand(CTestPeer& peer, int command, int argument);

    CSendaric* OpenPortWindowFor(int nSlot);
    CSendaric* PortView(int nSlot);
    // Runs a command through the port window's frame as a toolbar click does.
    bool RunCommand(CSendaric& view, int nId);
    bool IsEnabled(CSendaric& view, int nId);
    bool IsChecked(CSendaric& view, int nId);
    int OpenDocumentCount(int nTemplatePosition) const;
    // Closes the port window as the user does (the frame's close box).
    void CloseWindow(CSendaric& view);

    CScriptedPrompter m_prompter;
    CDocTemplateList m_templates;
    CFixedLinkPreferences m_preferences;
    QDateTime m_now = QDateTime(QDate(2003, 1, 15), QTime(9, 7, 5));
    std::unique_ptr<CDeviceLink> m_pLink;
    std::unique_ptr<CMdiFrame> m_pFrame;
    QTemporaryDir m_tempFolder;
    quint16 m_wPort = 0;
    // How long the "Log Start..." notice stays; set before SetUp.
    int m_nLogNoticeMs = 1;
};

void RunDeferredDeletes();
