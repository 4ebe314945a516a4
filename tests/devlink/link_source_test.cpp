// SPDX-License-Identifier: GPL-3.0-or-later
// The link as the windows see it: its devices by key, their state as the
// slots hold it, events named by key, and a reset answered from the event
// loop, done for a connected device and refused for a lost one.

#include "supervision_fixture.h"

#include "devlink/device_text.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"

namespace {

// Looks at a connected test peer only through IDeviceSource, so devices are addressed by DeviceKey
// instead of slot index. Signals from the source's notifier are gathered in local vectors and
// compared after the peer has connected and identified itself. The reset test depends on its
// order: empty the peer's received bytes, request, wait for the answer, then close the peer and
// request again.
QByteArray CommandBytes(std::uint8_t command, int argument)
{
    const CommandFrame frame = BuildCommandFrame(command, argument);
    // The length limits the copy to the bytes of the command itself, and QByteArray owns its copy
    // after the local frame is gone.
    return QByteArray(reinterpret_cast<const char*>(frame.bytes.data()), frame.length);
}

TEST_F(CSupervisionTest, TheLinkAsASourceNamesItsDevicesByKey)
{
    IDeviceSource& source = m_pLink->Source();
    std::vector<DeviceEvent> events;
    // A lambda connected without a context object is called directly by the emit, so an event is
    // in the vector as soon as the signal has been raised.
    QObject::connect(&source.Notifier(), &CDeviceSourceNotifier::DeviceEventOccurred,
                     [&](const DeviceEvent& event) { events.push_back(event); });
    auto peer = ConnectDevice(0);
    Identify(*peer);

    const DeviceKey key = LocalDeviceKey(0);
    EXPECT_EQ(source.Devices(), std::vector<DeviceKey>{key});
    EXPECT_EQ(source.FindByMac(kMacText), key);
    // A fatal check, because back() on an empty vector is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, DeviceEventKind::Connected);
    EXPECT_EQ(events.back().key, key);
    const std::optional<SourceDevice> device = source.Device(key);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(MacText(device->info), QByteArray(kMacText));
    EXPECT_EQ(device->state, SourceDeviceState::Connected);
    EXPECT_TRUE(device->bIdentified && device->bAnnounced);
    EXPECT_TRUE(device->strCollector.isEmpty());
    EXPECT_FALSE(device->lostSince.isValid());
    // Keys of free slots, of no slot and past the table name nothing.
    for (DeviceKey none : {LocalDeviceKey(1), DeviceKey{}, LocalDeviceKey(kSlotCount)}) {
        EXPECT_FALSE(source.Device(none).has_value()) << none.nValue;
        EXPECT_EQ(source.InfoOf(none), nullptr) << none.nValue;
        EXPECT_EQ(source.PortConfigOf(none, 0), nullptr) << none.nValue;
        EXPECT_EQ(source.PortDemonStatus(none, 0), 0xFF) << none.nValue;
    }
    // The port index is checked apart from the key: even a known device gives null for index
    // kMaxPorts.
    EXPECT_EQ(source.PortConfigOf(key, kMaxPorts), nullptr);
    EXPECT_TRUE(source.Offers(SourceCapability::RemoveLost));
    EXPECT_TRUE(source.Offers(SourceCapability::Listen));
}

TEST_F(CSupervisionTest, AResetIsAnsweredLaterDoneWhileConnectedRefusedOnceLost)
{
    // With automatic deletion off, the closed device keeps its slot, so its key can still be
    // looked up in the Lost state.
    WriteSettingNumber(Setting::AutoDelete, 0);
    IDeviceSource& source = m_pLink->Source();
    std::vector<std::pair<DeviceKey, int>> sent;
    QObject::connect(&source.Notifier(), &CDeviceSourceNotifier::ResetCountSent,
                     [&](DeviceKey key, int nPort) { sent.emplace_back(key, nPort); });
    auto peer = ConnectDevice(0);
    Identify(*peer);
    // Drops what arrived during connecting and identifying, so that the later comparison sees the
    // reset command alone.
    peer->TakeReceived();
    const DeviceKey key = LocalDeviceKey(0);

    std::vector<ResetResult> answers;
    source.ResetCount(key, 3, [&](const ResetResult& result) { answers.push_back(result); });
    EXPECT_TRUE(answers.empty()) << "answered from the event loop, not inside the call";
    ASSERT_TRUE(WaitUntil([&] { return !answers.empty(); }));
    EXPECT_TRUE(answers[0].bDone);
    EXPECT_EQ(sent, (std::vector<std::pair<DeviceKey, int>>{{key, 3}}));
    const QByteArray reset = CommandBytes(CMD_RESET_COUNT, 3);
    // The answer does not prove that the peer has read the bytes yet. Waiting with >= lets surplus
    // bytes reach the exact comparison below.
    ASSERT_TRUE(WaitUntil([&] { return Received(*peer).size() >= reset.size(); }));
    EXPECT_EQ(peer->TakeReceived(), reset);

    peer->Close();
    ASSERT_TRUE(WaitForDisconnected(0));
    DrainEvents();
    const std::optional<SourceDevice> lost = source.Device(key);
    ASSERT_TRUE(lost.has_value());
    EXPECT_EQ(lost->state, SourceDeviceState::Lost);
    // The tick did not move since the loss: lost at the link's present moment.
    EXPECT_EQ(lost->lostSince, Now());

    source.ResetCount(key, 3, [&](const ResetResult& result) { answers.push_back(result); });
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers[1].bDone);
    EXPECT_EQ(answers[1].strRefusal, QStringLiteral("The device is not connected."));
    // The refused request raised no ResetCountSent; the single entry is from the first request.
    EXPECT_EQ(sent.size(), 1u);
}

} // namespace
