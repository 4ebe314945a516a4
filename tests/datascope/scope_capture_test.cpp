// SPDX-License-Identifier: GPL-3.0-or-later
// Capturing from a DataScope window into a file and opening captures again,
// with real files in the test's folders and the save and open dialogs scripted.

#include "support/file_bytes.h"
#include "capture_bytes.h"
#include "scope_window_fixture.h"

#include "platform/ui/capture_dlg.h"
#include "datascope/capture_format.h"
#include "datascope/data_scope_open.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/document.h"
#include "res/command_ids.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {
// Captures from a live scope window into a file and opens such files again, mostly through the
// window's own commands. SetUp connects a test peer and opens one scope; records reach it over the
// peer with DeliverRecords or straight into the view with Append. StopAndSave and OpenFile queue
// the dialog answer first and then run the step that asks for it. Saved bytes are compared with
// CaptureBytes, and a reopened capture with the live view's timeline. TempCaptures lists the
// PortDataScop files in the temp folder, so a test can tell whether a capture left one behind.
QStringList TempCaptures()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("PortDataScop*")}, QDir::Files);
}

class CScopeCaptureTest : public CScopeWindowTest {
protected:
    void SetUp() override
    {
        CScopeWindowTest::SetUp();
        ASSERT_TRUE(m_saveFolder.isValid());
        m_pPeer = ConnectDevice(0);
        m_pView = OpenScope(0, 1);
        ASSERT_NE(m_pView, nullptr);
        // Drops the commands that opening the scope sent, so a later TakeCommands sees only what
        // the test itself caused.
        TakeCommands(*m_pPeer);
    }

    // Calls the view directly, with no connection in between, so no waiting is needed before the
    // next step.
    void Append(CDataScopeView& view, const TestRecord& r)
    {
        const QByteArray bytes = RecordBytes(r);
        view.AppendRecord(RecordPointer(bytes), int(r.data.size()));
    }

    QString SavePath(const char* szName) const { return m_saveFolder.filePath(QString::fromLatin1(szName)); }

    // Cap Stop answered with the path; the capture's bytes there.
    QByteArray StopAndSave(const QString& strPath)
    {
        m_prompter.AnswerSave(strPath);
        EXPECT_TRUE(Execute(*m_pView, ID_CAPTURE_STOP));
        return ReadAll(strPath);
    }

    // Gives the view of the new window, or null when the file is refused.
    CDataScopeView* OpenFile(const QString& strPath)
    {
        m_prompter.AnswerOpen(strPath);
        return OpenCaptureFile(*m_pFrame);
    }

    QTemporaryDir m_saveFolder;
    std::unique_ptr<CTestPeer> m_pPeer;
    // Not owned here; closing the parent frame takes the view with it, so it must not be used
    // after that.
    CDataScopeView* m_pView = nullptr;
};
} // namespace

TEST_F(CScopeCaptureTest, AnEmptyCaptureIsTheHeaderAndAZeroTrailer)
{
    // The save dialog takes its initial folder from this setting, as the last check confirms.
    WriteSettingText(Setting::DefaultFilePath, m_saveFolder.path());
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    EXPECT_TRUE(m_pView->Capture().IsCapturing());
    EXPECT_TRUE(StateOf(*m_pView, ID_CAPTURE_START).bChecked);
    EXPECT_TRUE(StateOf(*m_pView, ID_CAPTURE_STOP).bEnabled);
    const QFileInfo temp(m_pView->Capture().TempPath());
    EXPECT_EQ(temp.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(temp.fileName().startsWith(QLatin1String("PortDataScop")));
    // Ten digits: two each for year, month, day, hour and minute, as in p0401030905.cap.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^p\\d{10}\\.cap$")).match(m_pView->Capture().Name()).hasMatch())
        << m_pView->Capture().Name().toStdString();

    const QByteArray bytes = StopAndSave(SavePath("empty.cap"));
    EXPECT_EQ(bytes.size(), 37);
    EXPECT_EQ(bytes, QByteArray(kCaptureHeader) + QByteArray(4, '\0'));
    EXPECT_FALSE(m_pView->Capture().IsCapturing());
    EXPECT_FALSE(QFile::exists(temp.filePath())) << "the temporary file was moved";
    ASSERT_EQ(m_prompter.FileRequests().size(), 1);
    const FileDialogRequest& request = m_prompter.FileRequests().front();
    EXPECT_EQ(request.strFilter, QStringLiteral("Captured DataScope files(*.cap)|*.cap|All Files(*.*)|*.*|"));
    EXPECT_EQ(request.strDefaultExtension, QStringLiteral("cap"));
    // The name stays readable after the stop and is the one proposed in the dialog.
    EXPECT_EQ(request.strInitialName, m_pView->Capture().Name());
    EXPECT_EQ(request.strInitialFolder, m_saveFolder.path());
}

TEST_F(CScopeCaptureTest, RecordsAreWrittenAsTheViewTakesThemAndEndWithTheLargerTotal)
{
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    const std::vector<TestRecord> records = SmallCaptureRecords();
    DeliverRecords(*m_pPeer, *m_pView, {RecordBytes(records[0]), RecordBytes(records[1])});
    // 33 + 13 + 11 = 57 bytes while the capture is still running: records go to the file as they
    // arrive, and the trailer is not there yet.
    EXPECT_EQ(QFileInfo(m_pView->Capture().TempPath()).size(), 33 + 8 + 5 + 8 + 3);
    DeliverRecords(*m_pPeer, *m_pView, {RecordBytes(records[2])});
    // A record whose length does not match its frame is neither shown nor captured.
    QByteArray bad = RecordBytes({true, 6, 2000, "abc"});
    // The record is encoded with three data bytes but the call says two, so it is dropped whole,
    // not cut to the shorter length.
    m_pView->AppendRecord(RecordPointer(bad), 2);
    const QByteArray bytes = StopAndSave(SavePath("small.cap"));
    EXPECT_EQ(bytes.size(), 74);
    EXPECT_EQ(bytes.right(4), QByteArray::fromHex("0A000000"));
    EXPECT_EQ(bytes, CaptureBytes(records));
}

TEST_F(CScopeCaptureTest, RecordsKeepComingWhileTheNoticeIsOpen)
{
    QString strNotice;
    // The start command does not return until the notice has been up, so the work is queued
    // beforehand and runs from the event loop inside that command.
    QTimer::singleShot(0, [&] {
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            if (auto* pDlg = qobject_cast<CCaptureDlg*>(pWidget); pDlg && pDlg->isVisible())
                strNotice = pDlg->findChild<QLabel*>(QStringLiteral("IDC_CAPTURING"))->text();
        }
        // Arrives with the notice on screen, so the capture must already be running at that point
        // for the record to be saved.
        Append(*m_pView, {true, 6, 1000, "during"});
    });
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    EXPECT_EQ(strNotice, QStringLiteral("Capturing..."));
    EXPECT_EQ(StopAndSave(SavePath("notice.cap")), CaptureBytes({{true, 6, 1000, "during"}}));
}

TEST_F(CScopeCaptureTest, CapStartTwiceKeepsTheRunningCapture)
{
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    Append(*m_pView, {true, 6, 1000, "AB"});
    const QString strTemp = m_pView->Capture().TempPath();
    const QString strName = m_pView->Capture().Name();
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    EXPECT_EQ(m_pView->Capture().TempPath(), strTemp);
    EXPECT_EQ(m_pView->Capture().Name(), strName);
    // A second temporary file would mean that the repeated start had opened another capture.
    EXPECT_EQ(TempCaptures().size(), 1);
    EXPECT_EQ(StopAndSave(SavePath("twice.cap")), CaptureBytes({{true, 6, 1000, "AB"}}));
}

TEST_F(CScopeCaptureTest, SavingOverAnExistingFileReplacesIt)
{
    const QString strPath = SavePath("old.cap");
    // 500 bytes against the new capture's 33 + 8 + 3 + 4 = 48, so any rest of the old file would
    // be noticed.
    ASSERT_TRUE(WriteBytesToFile(strPath, QByteArray(500, 'x')));
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    Append(*m_pView, {false, 6, 1000, "new"});
    EXPECT_EQ(StopAndSave(strPath), CaptureBytes({{false, 6, 1000, "new"}}));
    EXPECT_TRUE(TempCaptures().isEmpty());
}

TEST_F(CScopeCaptureTest, CancelInTheSaveDialogDeletesTheCapture)
{
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    Append(*m_pView, {true, 6, 1000, "lost"});
    const QString strTemp = m_pView->Capture().TempPath();
    ASSERT_TRUE(QFile::exists(strTemp));
    // Two answers are needed, in the order of asking: Cancel in the save dialog, then yes to
    // giving the capture up.
    m_prompter.AnswerSave(std::nullopt);
    m_prompter.AnswerYesNo(true);
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_STOP));
    EXPECT_FALSE(QFile::exists(strTemp));
    EXPECT_TRUE(TempCaptures().isEmpty());
    EXPECT_FALSE(m_pView->Capture().IsCapturing());
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
}

TEST_F(CScopeCaptureTest, AFailedMoveKeepsTheCaptureAndSaysWhere)
{
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    Append(*m_pView, {true, 6, 1000, "kept"});
    const QString strTemp = m_pView->Capture().TempPath();
    m_prompter.AnswerSave(SavePath("no such folder/kept.cap"));
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_STOP));
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(strTemp))) << messages[0].toStdString();
    // The kept file has its trailer, so the capture was finished before the move was tried and is
    // complete as it lies there.
    EXPECT_EQ(ReadAll(strTemp), CaptureBytes({{true, 6, 1000, "kept"}}));
    // The session leaves this file for the user, so the test has to remove it.
    QFile::remove(strTemp);
}

TEST_F(CScopeCaptureTest, AnUnwritableTemporaryFolderStartsNoCapture)
{
    // QDir::tempPath() looks at TMPDIR, so the next capture tries to create its temporary file in
    // a folder that does not exist.
    qputenv("TMPDIR", m_saveFolder.filePath(QStringLiteral("missing")).toLocal8Bit());
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    EXPECT_EQ(m_prompter.TakeMessages().size(), 1);
    EXPECT_FALSE(m_pView->Capture().IsCapturing());
    EXPECT_TRUE(m_pView->Capture().TempPath().isEmpty());
    EXPECT_FALSE(StateOf(*m_pView, ID_CAPTURE_STOP).bEnabled);
    EXPECT_FALSE(StateOf(*m_pView, ID_CAPTURE_START).bChecked);
    // Records are still shown, and closing asks nothing.
    Append(*m_pView, {true, 6, 1000, "shown"});
    EXPECT_EQ(m_pView->Timeline().Count(), 5);
    m_pView->GetParentFrame()->close();
    EXPECT_TRUE(m_prompter.FileRequests().isEmpty());
}

TEST_F(CScopeCaptureTest, AFailedWriteIsToldOnceAndTheCaptureKeepsWhatWasWritten)
{
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    // By default SIGXFSZ ends the process; when it is ignored, the oversized write fails with an
    // error that the capture can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    // The old limits are kept for the way back. Only the soft limit is lowered below, and a
    // process may raise that again up to its hard limit.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100; // the header and two records of 28 bytes fit
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 4; ++i)
        Append(*m_pView, {true, 6, std::uint32_t(1000 * (i + 1)), QByteArray(20, char('a' + i))});
    // Lifted before the message and the save, so only the writing of the records meets the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(m_pView->Timeline().Count(), 80) << "the view shows every record";
    // The failure message comes through the event loop, after the records have been delivered.
    DrainEvents();
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(m_pView->Capture().TempPath())));
    const QByteArray bytes = StopAndSave(SavePath("partial.cap"));
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty()) << "told once";
    // The expected trailer is chopped off and only the start compared, because what follows the
    // two whole records is left open here.
    EXPECT_TRUE(bytes.startsWith(
        CaptureBytes({{true, 6, 1000, QByteArray(20, 'a')}, {true, 6, 2000, QByteArray(20, 'b')}}).chopped(4)));
}

TEST_F(CScopeCaptureTest, ClosingACapturingWindowAsksWhereToSaveFirst)
{
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    Append(*m_pView, {true, 6, 1000, "closing"});
    const QString strPath = SavePath("closing.cap");
    m_prompter.AnswerSave(strPath);
    m_pView->GetParentFrame()->close();
    EXPECT_EQ(OpenScopeCount(), 0);
    EXPECT_EQ(m_prompter.FileRequests().size(), 1);
    EXPECT_EQ(ReadAll(strPath), CaptureBytes({{true, 6, 1000, "closing"}}));
    // Only the stop command is expected, as SetUp already took the earlier ones.
    EXPECT_EQ(TakeCommands(*m_pPeer), CommandBytes(CMD_STOP, 1));
}

TEST_F(CScopeCaptureTest, AConnectionLossDuringACaptureRecordsTheTwoClosingRecords)
{
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    DeliverRecords(*m_pPeer, *m_pView, {RecordBytes({true, 6, 1000, "ping"})});
    m_pPeer->Close();
    // The count passes 4, the length of "ping", once closing text has been placed; waiting for the
    // stop alone could save too early.
    ASSERT_TRUE(WaitUntil([&] { return !m_pView->IsRunning() && m_pView->Timeline().Count() > 4; }));
    EXPECT_TRUE(m_pView->Capture().IsCapturing()) << "the capture goes on";
    const QByteArray bytes = StopAndSave(SavePath("lost.cap"));
    // Each closing record has an 8-byte head and 44 characters, hence 52; the total is 153.
    ASSERT_EQ(bytes.size(), 33 + 12 + 2 * 52 + 4);
    const QByteArray tx = bytes.mid(33 + 12, 52);
    const QByteArray rx = bytes.mid(33 + 12 + 52, 52);
    // Stamped after the last record (1000 ms) by 44 characters at 150 bit/s
    // (speed code 0) and the placement's allowances: 3954 ms.
    EXPECT_EQ(tx.left(8), QByteArray::fromHex("0100002c00000f72"));
    // Direction 00 for Rx, speed code 00, length 002c = 44 and time 00000f72 = 3954, high byte
    // first. The Tx record differs only in its first byte.
    EXPECT_EQ(rx.left(8), QByteArray::fromHex("0000002c00000f72"));
    EXPECT_TRUE(tx.mid(8).startsWith("Connection Closed("));
    EXPECT_EQ(tx.mid(8), rx.mid(8));
    EXPECT_EQ(bytes.right(4), QByteArray::fromHex("30000000")) << "4 + 44 Tx bytes";
}

TEST_F(CScopeCaptureTest, ACaptureReplaysIntoTheSamePositionsAsTheLiveView)
{
    ASSERT_TRUE(Execute(*m_pView, ID_CAPTURE_START));
    // Requests and answers that overlap, continue and start after everything.
    const std::vector<QByteArray> records = {
        RecordBytes({true, 6, 1000, "ABCDE"}),   RecordBytes({false, 6, 1004, "xyz"}),
        RecordBytes({false, 6, 1008, "uv"}),     RecordBytes({true, 6, 1030, "FGHIJ"}),
        RecordBytes({false, 10, 5000, "later"}), RecordBytes({true, 99, 5001, QByteArray(300, 'q')}),
    };
    DeliverRecords(*m_pPeer, *m_pView, records);
    const QString strPath = SavePath("replay.cap");
    StopAndSave(strPath);

    CDataScopeView* pReplay = OpenFile(strPath);
    ASSERT_NE(pReplay, nullptr);
    EXPECT_EQ(pReplay->GetDocument()->GetTitle(), QDir::toNativeSeparators(QFileInfo(strPath).absoluteFilePath()));
    // A replay belongs to no device, which the default key stands for.
    EXPECT_EQ(pReplay->GetDevice(), DeviceKey{});
    const CTimelineModel& live = m_pView->Timeline();
    const CTimelineModel& replay = pReplay->Timeline();
    // Asserted first, because the comparisons below read live.Count() bytes from both models.
    ASSERT_EQ(replay.Count(), live.Count());
    EXPECT_EQ(replay.TxIndex(), live.TxIndex());
    EXPECT_EQ(replay.RxIndex(), live.RxIndex());
    const std::size_t n = std::size_t(live.Count());
    EXPECT_EQ(std::memcmp(replay.TxMark(), live.TxMark(), n), 0);
    EXPECT_EQ(std::memcmp(replay.RxMark(), live.RxMark(), n), 0);
    EXPECT_EQ(std::memcmp(replay.TxData(), live.TxData(), n), 0);
    EXPECT_EQ(std::memcmp(replay.RxData(), live.RxData(), n), 0);
    // With no device behind it, the replay offers neither the scope start nor the capture start.
    EXPECT_FALSE(StateOf(*pReplay, ID_SCOPE_START).bEnabled);
    EXPECT_FALSE(StateOf(*pReplay, ID_CAPTURE_START).bEnabled);
}

TEST_F(CScopeCaptureTest, AnEmptyCaptureOpensAsAnEmptyWindow)
{
    const QString strPath = SavePath("empty.cap");
    // Only header and trailer, 37 bytes: a valid capture without records, which opens instead of
    // being refused.
    ASSERT_TRUE(WriteBytesToFile(strPath, CaptureBytes({})));
    CDataScopeView* pReplay = OpenFile(strPath);
    ASSERT_NE(pReplay, nullptr);
    EXPECT_EQ(pReplay->Timeline().Count(), 0);
    EXPECT_EQ(pReplay->GetDevice(), DeviceKey{});
    EXPECT_EQ(OpenScopeCount(), 2);
    ASSERT_EQ(m_prompter.FileRequests().size(), 1);
    const FileDialogRequest& request = m_prompter.FileRequests().front();
    EXPECT_EQ(request.strInitialName, QStringLiteral("*.cap"));
    EXPECT_EQ(request.strDefaultExtension, QStringLiteral("cap"));
    EXPECT_EQ(request.strFilter, QString::fromLatin1(kCaptureFileFilter));
}

TEST_F(CScopeCaptureTest, FilesThatAreNoCaptureAreRefused)
{
    const QByteArray header(kCaptureHeader);
    // A cut header, one wrong only in its last byte, unrelated text and an empty file. The second
    // has 32 of 33 bytes right, so comparing a shorter prefix would let it through.
    const QByteArray contents[] = {header.left(20), header.left(32) + "X" + QByteArray(10, '\0'),
                                   "Some other text that is long enough to be a header.", QByteArray()};
    for (const QByteArray& bytes : contents) {
        SCOPED_TRACE(bytes.toStdString());
        const QString strPath = SavePath("other.cap");
        ASSERT_TRUE(WriteBytesToFile(strPath, bytes));
        EXPECT_EQ(OpenFile(strPath), nullptr);
        EXPECT_EQ(m_prompter.TakeMessages(),
                  QStringList{QStringLiteral("Selected file form is not for this application!")});
        // The refused file leaves no window behind; the one counted is the scope from SetUp.
        EXPECT_EQ(OpenScopeCount(), 1);
    }
    // Cancel gives null as well, but without a message.
    m_prompter.AnswerOpen(std::nullopt);
    EXPECT_EQ(OpenCaptureFile(*m_pFrame), nullptr);
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
}

TEST_F(CScopeCaptureTest, ADamagedCaptureShowsTheCompleteRecordsAndSaysWhatIsWrong)
{
    QByteArray bytes = CaptureBytes(SmallCaptureRecords());
    bytes.chop(4 + 2); // the trailer and two bytes of the last record
    const QString strPath = SavePath("cut.cap");
    ASSERT_TRUE(WriteBytesToFile(strPath, bytes));
    CDataScopeView* pReplay = OpenFile(strPath);
    ASSERT_NE(pReplay, nullptr);
    EXPECT_EQ(m_prompter.TakeMessages().size(), 1);
    // Of 74 bytes 68 are left, so FGHIJ has only three of its five characters and is not shown;
    // ABCDE gives 5 and xyz gives 3.
    EXPECT_EQ(pReplay->Timeline().TxIndex(), 5);
    EXPECT_EQ(pReplay->Timeline().RxIndex(), 3);
}

TEST_F(CScopeCaptureTest, TheWindowsOpenCommandOpensACapture)
{
    const QString strPath = SavePath("from_view.cap");
    ASSERT_TRUE(WriteBytesToFile(strPath, CaptureBytes(SmallCaptureRecords())));
    m_prompter.AnswerOpen(strPath);
    ASSERT_TRUE(Execute(*m_pView, ID_FILE_OPEN_CAPTURE));
    EXPECT_EQ(OpenScopeCount(), 2);
    // The new window has to become the active one, since the title is read from there.
    auto* pActive = m_pFrame->ActiveChildFrame();
    ASSERT_NE(pActive, nullptr);
    EXPECT_EQ(pActive->GetDocument()->GetTitle(), QDir::toNativeSeparators(strPath));
}
