// SPDX-License-Identifier: GPL-3.0-or-later
// The demon log of a port window meeting a full disk while it is written:
// logging stops with the system's reason, what was written is kept, and the
// device goes on being shown.

#include "port/port_fixture.h"
#include "res/command_ids.h"
#include "soak/small_disk.h"
#include "support/event_wait.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CDemonLogDiskFullTest : public CPortFixture {
protected:
    void SetUp() override
    {
        CPortFixture::SetUp();
        NMS_MOUNT_SMALL_DISK_OR_SKIP(m_disk);
        // The log's temporary file goes to the small disk.
        qputenv("TMPDIR", QFile::encodeName(m_disk.Folder()));
    }
    CSmallDisk m_disk;
};

TEST_F(CDemonLogDiskFullTest, LoggingStopsWithTheReasonAndKeepsWhatWasWritten)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 9, "Logged", 2);
    ASSERT_GE(nSlot, 0);
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    RunCommand(*pView, ID_LOGGING_START);
    ASSERT_TRUE(pView->IsLogging());
    const QString temp = pView->TempLogPath();
    ASSERT_TRUE(temp.startsWith(m_disk.Folder()));
    const QByteArray written = ReadFile(temp);
    ASSERT_FALSE(written.isEmpty());

    ASSERT_TRUE(m_disk.Fill());
    // Status changes write event lines until the disk refuses one.
    for (int k = 0; k < 200 && pView->IsLogging(); ++k)
        SendStatus(peer, nSlot, MakePortStatus(1 + k % 2, std::uint8_t(1 + (k / 2) % 2), std::uint32_t(k)));
    EXPECT_FALSE(pView->IsLogging());
    QStringList messages;
    ASSERT_TRUE(WaitUntil([&] {
        messages += m_prompter.TakeMessages();
        return !messages.isEmpty();
    }));
    ASSERT_EQ(messages.size(), 1);
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    EXPECT_TRUE(messages.front().startsWith(QStringLiteral("Writing the demon log failed: ") + reason))
        << messages.front().toStdString();
    EXPECT_TRUE(
        messages.front().endsWith(QStringLiteral("What was written is kept in ") + QDir::toNativeSeparators(temp)));
    std::printf("[soak] disk_full demon_log: message=\"%s\"\n", qPrintable(messages.front()));
    EXPECT_TRUE(ReadFile(temp).startsWith(written));

    // The device is still served by its window.
    SendStatus(peer, nSlot, MakePortStatus(2, 2, 12345));
    EXPECT_EQ(m_pLink->Slot(nSlot).IsConnected(), 1);
    CloseWindow(*pView);
}

} // namespace
