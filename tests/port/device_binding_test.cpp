// SPDX-License-Identifier: GPL-3.0-or-later
// Port windows stay bound to the connection they were opened for: a slot
// freed while its window is open, or while a save dialog of its window runs
// a nested loop, never passes a later device's traffic or loss to that
// window, and the lost-connection handling never touches a later device.

#include "port_fixture.h"

#include "devlink/device_text.h"
#include "platform/ui/list_control.h"
#include "res/command_ids.h"
#include "support/event_wait.h"
#include "support/recording_sinks.h"

#include <QFile>

namespace {

using Calls = std::vector<std::string>;

constexpr std::uint8_t kLostMac = 1;
constexpr std::uint8_t kOtherMac = 3;

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CDeviceBindingTest : public CPortFixture {
protected:
    void SetUp() override
    {
        CPortFixture::SetUp();
        m_pLink->SetGroupTree(&m_tree);
    }
    void TearDown() override
    {
        m_pLink->SetGroupTree(nullptr);
        CPortFixture::TearDown();
    }

    // Every row image of the view's statistics list.
    static std::vector<int> Lamps(CSendaric& view)
    {
        std::vector<int> images;
        for (int i = 0; i < view.StatisticsList().GetItemCount(); ++i)
            images.push_back(view.StatisticsList().GetItemImage(i));
        return images;
    }

    CCallLog m_log;
    CRecordingTree m_tree{m_log};
};

TEST_F(CDeviceBindingTest, WindowOfASlotFreedByRefreshShowsTheDeviceGoneAndNeverTheNextDevice)
{
    CTestPeer lost;
    const int nSlot = ConnectDevice(lost, kLostMac, "Old", 2);
    ASSERT_EQ(nSlot, 0);
    CSendaric* pOld = OpenPortWindowFor(nSlot);
    ASSERT_NE(pOld, nullptr);
    RunCommand(*pOld, ID_LOGGING_START);
    ASSERT_TRUE(pOld->IsLogging());
    SendStatus(lost, nSlot, MakePortStatus(1, 2, 111));
    lost.Close();
    ASSERT_TRUE(WaitUntil([&] { return m_pLink->Slot(nSlot).IsConnected() == 0; }));
    DrainEvents();

    // "Refresh Group Tree" frees the slot of the lost device.
    m_pLink->ReleaseSlot(nSlot);
    EXPECT_EQ(m_pLink->Slot(nSlot).PortFormView(), nullptr);
    EXPECT_EQ(pOld->GetDevice(), DeviceKey{});
    EXPECT_EQ(Lamps(*pOld), (std::vector<int>{CSendaric::kUnknownStatusImage, CSendaric::kUnknownStatusImage}));
    const QString log = pOld->TempLogPath();
    const QByteArray logBefore = ReadFile(log);

    CTestPeer other;
    ASSERT_EQ(ConnectDevice(other, kOtherMac, "New", 2), nSlot);
    EXPECT_EQ(m_pLink->Slot(nSlot).PortFormView(), nullptr) << "a new connection starts with no window";
    other.Send(BuildPortStatusFrame(MakePortStatus(1, 2, 999)));
    DrainEvents();
    EXPECT_EQ(pOld->StatisticsList().GetItemText(0, 1), QStringLiteral("111"));
    // Reset Count of the old window commands nobody.
    pOld->StatisticsList().SetItemSelected(0, true);
    RunCommand(*pOld, ID_RESET_COUNT);
    DrainEvents();
    other.WaitForBytes(0, 0);
    EXPECT_FALSE(other.Received().contains(CommandBytes(CMD_RESET_COUNT, 1)));

    // Opening the new device's port window gives it its own window.
    CSendaric* pNew = OpenPortWindowFor(nSlot);
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(pNew, pOld);
    EXPECT_EQ(OpenDocumentCount(1), 2);
    // The new device's loss reaches its own window only.
    other.Close();
    ASSERT_TRUE(WaitUntil([&] { return m_pLink->Slot(nSlot).IsConnected() == 0; }));
    DrainEvents();
    EXPECT_EQ(ReadFile(log), logBefore);
    EXPECT_EQ(Lamps(*pNew), (std::vector<int>{0, 0}));
    m_prompter.AnswerSave(std::nullopt);
    m_prompter.AnswerYesNo(true);
}

// With "Auto Delete", the lost device's running demon log is saved or
// discarded in a dialog; meanwhile the device comes back (freeing its old
// slot) and, in some cases, another device takes that slot.
TEST_F(CDeviceBindingTest, LostConnectionStepsAfterTheSaveDialogLeaveOtherConnectionsAlone)
{
    struct Case {
        const char* szName;
        bool bSave;
        bool bReturns;
        bool bOtherTakesSlot;
    };
    const Case cases[] = {
        {"slot reassigned, Save", true, true, true},
        {"slot reassigned, Cancel", false, true, true},
        {"device returns, Save", true, true, false},
        {"nothing happens, Cancel", false, false, false},
    };
    m_preferences.m_bAutoDelete = true;
    int nCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        const QString target = m_tempFolder.filePath(QStringLiteral("case%1.log").arg(++nCase));
        CTestPeer lost, back, other;
        const int nSlot = ConnectDevice(lost, kLostMac, "Lost", 2);
        ASSERT_GE(nSlot, 0);
        CSendaric* pView = OpenPortWindowFor(nSlot);
        ASSERT_NE(pView, nullptr);
        RunCommand(*pView, ID_LOGGING_START);
        ASSERT_TRUE(pView->IsLogging());
        m_log.Take();

        int nBack = -1, nOther = -1;
        std::uint32_t dwOtherConnection = 0;
        m_prompter.WhileNextSaveOpen([&] {
            if (c.bReturns)
                nBack = ConnectDevice(back, kLostMac, "Lost", 2);
            if (c.bOtherTakesSlot) {
                nOther = ConnectDevice(other, kOtherMac, "Other", 2);
                dwOtherConnection = m_pLink->Slot(nOther).Connection();
            }
        });
        m_prompter.AnswerSave(c.bSave ? std::optional<QString>(target) : std::nullopt);
        if (!c.bSave)
            m_prompter.AnswerYesNo(true);
        lost.Close();
        ASSERT_TRUE(WaitUntil([&] { return m_prompter.FileRequests().size() == nCase; }));
        DrainEvents();
        RunDeferredDeletes();

        // A device that came back while the dialog was open keeps its window.
        EXPECT_EQ(OpenDocumentCount(1), c.bReturns ? 1 : 0);
        EXPECT_EQ(QFile::exists(target), c.bSave);
        if (c.bOtherTakesSlot) {
            ASSERT_EQ(nOther, nSlot) << "the freed slot is the lowest free one";
            const CDeviceSocket& slot = m_pLink->Slot(nOther);
            EXPECT_TRUE(slot.IsInUse());
            EXPECT_EQ(slot.IsConnected(), 1);
            EXPECT_EQ(slot.Connection(), dwOtherConnection);
            EXPECT_TRUE(slot.IsOpen());
            EXPECT_TRUE(other.IsConnected());
            EXPECT_EQ(MacText(slot.Info()), QByteArray("00-90-e8-00-00-03"));
        }
        if (c.bReturns) {
            ASSERT_GE(nBack, 0);
            EXPECT_EQ(m_pLink->Slot(nBack).IsConnected(), 1);
            EXPECT_TRUE(back.IsConnected());
        } else {
            EXPECT_FALSE(m_pLink->Slot(nSlot).IsInUse());
        }
        // The tree: the lost node went, each device that is there now was
        // added, and nothing removed or greyed a node of a device still there.
        Calls expected = {"tree.RemoveDevice(" + std::to_string(nSlot) + ")"};
        if (c.bReturns)
            expected.insert(expected.end(), {"tree.DeleteDeviceNode(" + std::to_string(nSlot) + ")",
                                             "tree.AddDevice(" + std::to_string(nBack) + ")"});
        if (c.bOtherTakesSlot)
            expected.push_back("tree.AddDevice(" + std::to_string(nOther) + ")");
        EXPECT_EQ(m_log.Take(), expected);

        if (c.bReturns) {
            ASSERT_EQ(m_pLink->Slot(nBack).PortFormView(), pView) << "moved to the new connection";
            CloseWindow(*pView);
        }
        back.Close();
        other.Close();
        ASSERT_TRUE(WaitUntil([&] { return m_pLink->UsedSlotCount() == 0; }));
        m_log.Take();
    }
}

} // namespace
