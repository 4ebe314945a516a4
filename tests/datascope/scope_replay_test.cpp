// SPDX-License-Identifier: GPL-3.0-or-later
// A capture window's replay at the recorded pace, its export as pcapng, and
// the running capture's state in the frame and the status bar.

#include "support/file_bytes.h"
#include "capture_bytes.h"
#include "scope_window_fixture.h"

#include "datascope/capture_markers.h"
#include "datascope/data_scope_open.h"
#include "datascope/scope_jump_list.h"
#include "datascope/timeline_find.h"
#include "datascope/replay_player.h"
#include "datascope/scope_find_bar.h"
#include "datascope/timeline_text.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/document.h"
#include "res/command_ids.h"
#include "support/event_wait.h"
#include "tools/cap/run_cap.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

namespace {

// Polling: requests and answers 5 ms apart, pairs 20 ms apart.
std::vector<TestRecord> PollRecords(int nPairs)
{
    std::vector<TestRecord> records;
    for (int i = 0; i < nPairs; ++i) {
        // Pair 2, for example, has its request at 1040 and its answer at 1045, so the gaps
        // alternate between 5 and 15 ms. The marker test looks up that answer by its time.
        const std::uint32_t dwTime = 1000 + std::uint32_t(i) * 20;
        records.push_back({true, 11, dwTime, "REQ" + QByteArray::number(i)});
        records.push_back({false, 11, dwTime + 5, "ANSWER" + QByteArray::number(i)});
    }
    return records;
}

// One-byte records, Tx and Rx in turn, one a millisecond: more than two
// loading steps.
std::vector<TestRecord> LargeRecords()
{
    std::vector<TestRecord> records;
    // The index doubles as the time stamp, and even indices are Tx. The test of the shortened file
    // relies on both to work out which record must be the last.
    for (int i = 0; i < 450000; ++i)
        records.push_back({i % 2 == 0, 11, std::uint32_t(i), QByteArray(1, char('a' + i % 26))});
    return records;
}

// Adds a capture file on disk to the window fixture, so that the tests open it the way a user
// does, through the file dialog's answer.
class CScopeReplayTest : public CScopeWindowTest {
protected:
    // Writes the records as a capture and opens it. The answer is queued before the call because
    // OpenCaptureFile asks for the path while it runs. The write is checked with EXPECT, as ASSERT
    // cannot be used in a function that returns a value; callers check the returned view
    // themselves.
    CDataScopeView* OpenFile(const std::vector<TestRecord>& records)
    {
        m_strPath = m_tempFolder.filePath(QStringLiteral("poll.cap"));
        EXPECT_TRUE(WriteBytesToFile(m_strPath, CaptureBytes(records)));
        m_prompter.AnswerOpen(m_strPath);
        return OpenCaptureFile(*m_pFrame);
    }

    // The capture under test. Tests also overwrite or shorten this file while its window is open
    // or loading, and look up its markers by this path.
    QString m_strPath;
};

} // namespace

TEST(ReplayPlayer, WaitsForTheRecordedGapDividedByTheSpeed)
{
    struct Case {
        std::uint32_t dwPrevious, dwNext;
        int nSpeed;
        int nWait;
    };
    // The gap is divided by the speed, so 500 ms at x10 waits 50, and speed 0 does not wait at
    // all. Across the wrap, 0x10 - 0xFFFFFFF0 is 32 in 32-bit unsigned arithmetic. A clock that
    // goes back must give 0, although the same subtraction would yield over four billion. A gap of
    // an hour is cut to the longest wait.
    const Case cases[] = {
        {1000, 1500, 1, 500},
        {1000, 1500, 10, 50},
        {1000, 1500, 100, 5},
        {1000, 1500, 0, 0},
        {1000, 1000, 1, 0},
        {0xFFFFFFF0u, 0x10, 1, 32}, // across the wrap
        {1500, 1000, 1, 0},         // the clock went back
        {0, 3600000, 1, CReplayPlayer::kLongestWaitMs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CReplayPlayer::WaitMs(c.dwPrevious, c.dwNext, c.nSpeed), c.nWait)
            << c.dwPrevious << " " << c.dwNext << " x" << c.nSpeed;
}

TEST_F(CScopeReplayTest, StepAndPlayAtAPaceRebuildTheTimelineTheOpeningShowed)
{
    const std::vector<TestRecord> records = PollRecords(10);
    CDataScopeView* pView = OpenFile(records);
    ASSERT_NE(pView, nullptr);
    // Taken before any replay command, as the first step throws away the timeline that the opening
    // filled. The same 64 cells per row must be used for the comparison at the end.
    const QByteArray whole = TimelineText(pView->Timeline(), 64, false);
    auto* pSpeed = pView->GetParentFrame()->InnerWindow()->findChild<QComboBox*>(QStringLiteral("replaySpeed"));
    ASSERT_NE(pSpeed, nullptr);
    EXPECT_EQ(pSpeed->currentText(), QStringLiteral("As fast as possible"));
    EXPECT_TRUE(StateOf(*pView, ID_REPLAY_PLAY).bEnabled);
    EXPECT_FALSE(StateOf(*pView, ID_REPLAY_PLAY).bChecked);

    // Step starts again from the first record, one record at a time.
    ASSERT_TRUE(Execute(*pView, ID_REPLAY_STEP));
    // Only the first request is left of the 20 records; the Rx row of the pair is written even
    // though it is still empty.
    EXPECT_EQ(TimelineText(pView->Timeline(), 64, false), QByteArray("Tx REQ0\nRx\n"));
    ASSERT_TRUE(Execute(*pView, ID_REPLAY_STEP));
    EXPECT_EQ(pView->Player().RecordsGiven(), 2);

    // x10 goes on from there: 18 records 5 and 15 ms apart take about 17 ms.
    pSpeed->setCurrentIndex(pSpeed->findText(QStringLiteral("x10")));
    EXPECT_EQ(pView->Player().Speed(), 10);
    ASSERT_TRUE(Execute(*pView, ID_REPLAY_PLAY));
    EXPECT_TRUE(StateOf(*pView, ID_REPLAY_PLAY).bChecked);
    // Checked before any events are processed: Play has to return with records still to come,
    // whereas a replay that ignored the gaps would have given all 20 by now.
    EXPECT_LT(pView->Player().RecordsGiven(), std::int64_t(records.size())) << "the records did not wait";
    ASSERT_TRUE(WaitUntil([&] { return pView->Player().AtEnd(); }));
    EXPECT_FALSE(pView->Player().IsPlaying());
    EXPECT_FALSE(StateOf(*pView, ID_REPLAY_PLAY).bChecked);
    // Two steps and a paced run together must neither lose nor repeat a record, so the text has to
    // match the one from the opening.
    EXPECT_EQ(TimelineText(pView->Timeline(), 64, false), whole);
}

TEST_F(CScopeReplayTest, PauseHoldsTheReplayWhereItStands)
{
    // Records one second apart at x1.
    std::vector<TestRecord> records;
    // Stamps run from 1000 to 5000, and each record holds two bytes, \"r0\" to \"r4\".
    for (std::uint32_t i = 0; i < 5; ++i)
        records.push_back({i % 2 == 0, 6, 1000 + i * 1000, "r" + QByteArray::number(i)});
    CDataScopeView* pView = OpenFile(records);
    ASSERT_NE(pView, nullptr);
    // Set before Play, since a window starts out as fast as possible and would finish without
    // giving the pause a chance.
    pView->SetReplaySpeed(1);
    ASSERT_TRUE(Execute(*pView, ID_REPLAY_PLAY));
    ASSERT_TRUE(WaitUntil([&] { return pView->Player().RecordsGiven() == 1; }));
    ASSERT_TRUE(Execute(*pView, ID_REPLAY_PLAY)); // pause
    EXPECT_FALSE(pView->Player().IsPlaying());
    // Longer than the one second to the next record, so a wait left running by the pause would
    // show up as a second record.
    PumpEvents(1200);
    EXPECT_EQ(pView->Player().RecordsGiven(), 1);
    // Count is in bytes, not records: the one record given is the two bytes of \"r0\".
    EXPECT_EQ(pView->Timeline().Count(), 2);
    // As fast as possible finishes at once.
    pView->SetReplaySpeed(CReplayPlayer::kAsFastAsPossible);
    ASSERT_TRUE(Execute(*pView, ID_REPLAY_PLAY));
    // No events are pumped in between: at this speed Play gives the four remaining records before
    // it returns.
    EXPECT_TRUE(pView->Player().AtEnd());
    EXPECT_EQ(pView->Player().RecordsGiven(), 5);
}

TEST_F(CScopeReplayTest, ExportWritesWhatTheCaptureToolWrites)
{
    CDataScopeView* pView = OpenFile(PollRecords(4));
    ASSERT_NE(pView, nullptr);
    EXPECT_TRUE(StateOf(*pView, ID_SCOPE_EXPORT).bEnabled);
    const QString strOut = m_tempFolder.filePath(QStringLiteral("poll.pcapng"));
    m_prompter.AnswerSave(strOut);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_EXPORT));
    // The suggested name is that of the capture, poll.cap, with the new extension.
    EXPECT_EQ(m_prompter.FileRequests().back().strInitialName, QStringLiteral("poll.pcapng"));
    const QString strToolOut = m_tempFolder.filePath(QStringLiteral("tool.pcapng"));
    // The command-line tool exports the same file, and its output is the reference for the
    // window's, byte for byte.
    const CapRun run = RunCap({QStringLiteral("export"), m_strPath, QStringLiteral("--pcapng"), strToolOut});
    ASSERT_EQ(run.nExitCode, 0) << run.err.constData();
    const QByteArray exported = ReadAll(strOut);
    // Guards the comparison below, which two empty results would also pass.
    EXPECT_FALSE(exported.isEmpty());
    EXPECT_EQ(exported, ReadAll(strToolOut));

    // Cancel writes nothing.
    m_prompter.AnswerSave(std::nullopt);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_EXPORT));

    // An unfinished capture gives its complete records, as the tool does;
    // a wrong trailer is refused.
    QByteArray unfinished = CaptureBytes(PollRecords(4));
    // Without its last six bytes the file ends too early. The second case keeps its length but has
    // one byte near the end raised by one, so the trailer is there and disagrees.
    unfinished.chop(6);
    QByteArray wrongTrailer = CaptureBytes(PollRecords(4));
    wrongTrailer[wrongTrailer.size() - 4] = char(wrongTrailer[wrongTrailer.size() - 4] + 1);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool bExported;
        const char* message;
    };
    const Case cases[] = {{"unfinished", unfinished, true, "incomplete"},
                          {"wrong_trailer", wrongTrailer, false, "damaged"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is replaced under the open window, which still shows the four pairs it loaded.
        // The different outcomes show that the export reads the file again instead of using the
        // timeline.
        ASSERT_TRUE(WriteBytesToFile(m_strPath, c.bytes));
        const QString strCaseOut = m_tempFolder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pcapng"));
        m_prompter.AnswerSave(strCaseOut);
        ASSERT_TRUE(Execute(*pView, ID_SCOPE_EXPORT));
        const QStringList messages = m_prompter.TakeMessages();
        // One message in each case: the unfinished capture is exported but still reported, and the
        // refused one explains why no file appeared.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QString::fromLatin1(c.message))) << messages[0].toStdString();
        EXPECT_EQ(QFile::exists(strCaseOut), c.bExported);
        // A refused export leaves no output to compare with the tool's.
        if (!c.bExported)
            continue;
        const QString strToolCase = m_tempFolder.filePath(QStringLiteral("tool-") + QString::fromLatin1(c.name));
        RunCap({QStringLiteral("export"), m_strPath, QStringLiteral("--pcapng"), strToolCase});
        EXPECT_EQ(ReadAll(strCaseOut), ReadAll(strToolCase));
    }
}

TEST_F(CScopeReplayTest, ARunningCaptureShowsInTheFrameAndTheStatusBarAndCanBeExportedWhenSaved)
{
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenScope(0, 1);
    ASSERT_NE(pView, nullptr);
    // A live window has no saved capture yet, so there is nothing to export; the same command is
    // enabled at the end, once the file is saved.
    EXPECT_FALSE(StateOf(*pView, ID_SCOPE_EXPORT).bEnabled);
    ASSERT_TRUE(Execute(*pView, ID_CAPTURE_START));
    ASSERT_TRUE(pView->Capture().IsCapturing());
    // Five bytes sent and three received make the 8 bytes and 2 records awaited in the label.
    DeliverRecords(*peer, *pView, {RecordBytes({true, 6, 1000, "ABCDE"}), RecordBytes({false, 6, 1004, "xyz"})});
    auto* pState = pView->GetParentFrame()->InnerWindow()->findChild<QLabel*>(QStringLiteral("captureState"));
    ASSERT_NE(pState, nullptr);
    // The label may follow the records with a delay, so its text is awaited and not read once.
    ASSERT_TRUE(WaitUntil([&] { return pState->text().contains(QStringLiteral("8 bytes  2 records")); }))
        << pState->text().toStdString();
    EXPECT_TRUE(pState->text().startsWith(QStringLiteral("\u25CF REC")));
    EXPECT_TRUE(pState->isVisible());
    const QString strStatus = m_pFrame->statusBar()->currentMessage();
    // The message shows the path with the platform's separators, so the expected path is converted
    // before the search.
    EXPECT_TRUE(strStatus.contains(QDir::toNativeSeparators(pView->Capture().TempPath()))) << strStatus.toStdString();

    const QString strSaved = m_tempFolder.filePath(QStringLiteral("saved.cap"));
    // Queued before the stop command, because stopping asks where to save the capture.
    m_prompter.AnswerSave(strSaved);
    ASSERT_TRUE(Execute(*pView, ID_CAPTURE_STOP));
    // Both displays must clear when the capture ends, or a finished capture would still look like
    // a running one.
    EXPECT_TRUE(pState->text().isEmpty());
    EXPECT_TRUE(m_pFrame->statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(pView->Capture().SavedPath(), strSaved);
    EXPECT_TRUE(StateOf(*pView, ID_SCOPE_EXPORT).bEnabled);
}

// Ctrl+O asks for a capture in every state of a capture window: with the
// focus in the view, in the find bar, and after the export dialog.
TEST_F(CScopeReplayTest, CtrlOOpensACaptureInEveryStateOfTheWindow)
{
    CDataScopeView* pView = OpenFile(PollRecords(3));
    ASSERT_NE(pView, nullptr);
    DrainEvents();
    // The export dialog is recorded in the same list of requests, so only those titled Open are
    // counted.
    const auto opensAsked = [&] {
        int n = 0;
        for (const FileDialogRequest& request : m_prompter.FileRequests())
            n += request.strTitle == QLatin1String("Open");
        return n;
    };
    // Returns how many open dialogs one key press brought. Exactly 1 is expected: 0 means the
    // shortcut did not arrive, 2 that it was handled twice. The dialog is cancelled so that the
    // window under test stays as it is.
    const auto pressCtrlO = [&] {
        const int nBefore = opensAsked();
        m_prompter.AnswerOpen(std::nullopt);
        // The key goes to whichever widget has the focus, as a real one would; the view stands in
        // when none has it.
        QWidget* pFocus = QApplication::focusWidget() ? QApplication::focusWidget() : pView;
        QTest::keyClick(pFocus, Qt::Key_O, Qt::ControlModifier);
        DrainEvents();
        return opensAsked() - nBefore;
    };
    pView->setFocus();
    EXPECT_EQ(pressCtrlO(), 1) << "focus in the view";
    QTest::keyClick(pView, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(pView->FindBar(), nullptr);
    // Typed into the focused widget, not into the bar's edit directly, so the search also depends
    // on Ctrl+F having moved the focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ANSWER"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(pressCtrlO(), 1) << "focus in the find bar";
    // The dialog takes the activation from the main window while it is open.
    m_prompter.WhileNextSaveOpen([] {
        // A real window is activated here, since a scripted answer alone would not take the
        // activation away from the main window.
        QWidget dialog;
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        DrainEvents();
    });
    m_prompter.AnswerSave(std::nullopt);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_EXPORT));
    // The window system gives the activation back when the dialog closes.
    m_pFrame->activateWindow();
    // Activation arrives asynchronously, and a shortcut is matched only in the active window, so
    // the key press has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
    DrainEvents();
    EXPECT_EQ(pressCtrlO(), 1) << "after the export dialog";
    // Closing the bar removes the widget that had the focus, which is the last state in which the
    // shortcut could get lost.
    QTest::keyClick(pView->FindBar()->Edit(), Qt::Key_Escape);
    EXPECT_EQ(pressCtrlO(), 1) << "after the find bar closed";
}

// A large capture opens under a progress bar that can cancel it; a window
// closed while it loads takes the loading with it.
TEST_F(CScopeReplayTest, ALargeCaptureLoadsUnderAProgressBarThatCanCancelIt)
{
    m_strPath = m_tempFolder.filePath(QStringLiteral("large.cap"));
    ASSERT_TRUE(WriteBytesToFile(m_strPath, CaptureBytes(LargeRecords())));

    m_prompter.AnswerOpen(m_strPath);
    CDataScopeView* pView = OpenCaptureFile(*m_pFrame);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(m_prompter.ProgressTexts().size(), 1);
    // Progress is reported after 200,000 and 400,000 of the 450,000 records, 44.4 and 88.8
    // percent, both rounded down. A change of the loading step changes these numbers.
    EXPECT_EQ(m_prompter.ProgressPercents(), (std::vector<int>{44, 88}));
    EXPECT_EQ(pView->Timeline().RecordCount(ScopeDirection::Tx) + pView->Timeline().RecordCount(ScopeDirection::Rx),
              450000);
    EXPECT_TRUE(pView->Player().HasCapture());
    // Closed here so that the window counts of 0 below speak only of the loads that follow.
    pView->GetDocument()->CloseDocument();
    DrainEvents();

    // 50 lies between the two reports of 44 and 88 that this file gives.
    m_prompter.CancelNextProgressAt(50);
    m_prompter.AnswerOpen(m_strPath);
    EXPECT_EQ(OpenCaptureFile(*m_pFrame), nullptr);
    DrainEvents();
    EXPECT_EQ(OpenScopeCount(), 0) << "a cancelled load leaves no window";

    // Closes the window from inside its own loading, while OpenCaptureFile has yet to return. It
    // has to notice this and return null, not a view that is gone.
    m_prompter.WhileNextProgress([this] { m_pFrame->CloseAllDocuments(); });
    m_prompter.AnswerOpen(m_strPath);
    EXPECT_EQ(OpenCaptureFile(*m_pFrame), nullptr);
    DrainEvents();
    EXPECT_EQ(OpenScopeCount(), 0);
    // Neither cancelling nor closing is an error, so no message may appear for either.
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
}

// A capture cut short by another program while it loads is read again and
// shows the records it still holds, with a message; one cut to nothing
// leaves no window and says why.
TEST_F(CScopeReplayTest, ACaptureCutShortWhileItLoadsIsReadAgain)
{
    const std::vector<TestRecord> records = LargeRecords();
    m_strPath = m_tempFolder.filePath(QStringLiteral("cut.cap"));
    ASSERT_TRUE(WriteBytesToFile(m_strPath, CaptureBytes(records)));
    // Beyond the first loading step of 200,000 records and short of the second at 400,000, so the
    // file shrinks after a part was read and before the rest is. As each record is a head and one
    // byte, the new size ends exactly after record 300,000.
    const qint64 nKept = 300000;
    m_prompter.WhileNextProgress(
        [this, nKept] { QFile::resize(m_strPath, kCaptureHeaderSize + nKept * (kScopeHeadSize + 1)); });
    m_prompter.AnswerOpen(m_strPath);
    CDataScopeView* pView = OpenCaptureFile(*m_pFrame);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->Timeline().RecordCount(ScopeDirection::Tx) + pView->Timeline().RecordCount(ScopeDirection::Rx),
              nKept);
    // Rx records have the odd indices, so number 149,999 among them is record 299,999 of the file,
    // stamped with the same number. This shows that the second reading kept the order and reached
    // the last whole record.
    EXPECT_EQ(pView->Timeline().Record(ScopeDirection::Rx, int(nKept / 2) - 1).dwTime, std::uint32_t(nKept - 1));
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).contains(QStringLiteral("cut short by another program while it was opened")))
        << messages.at(0).toStdString();
    EXPECT_TRUE(messages.at(0).contains(QStringLiteral("after record 300000"))) << messages.at(0).toStdString();
    pView->GetDocument()->CloseDocument();
    DrainEvents();

    // The first half left the file shortened, so it is written in full again.
    ASSERT_TRUE(WriteBytesToFile(m_strPath, CaptureBytes(records)));
    // At size 0 even the capture header is gone, so reading again finds nothing to show and the
    // opening has to fail.
    m_prompter.WhileNextProgress([this] { QFile::resize(m_strPath, 0); });
    m_prompter.AnswerOpen(m_strPath);
    EXPECT_EQ(OpenCaptureFile(*m_pFrame), nullptr);
    DrainEvents();
    EXPECT_EQ(OpenScopeCount(), 0);
    const QStringList refusals = m_prompter.TakeMessages();
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals.at(0).contains(QString::fromLatin1(kCutShortWhileReadText))) << refusals.at(0).toStdString();
}

// File > Export as Text from a window writes its rows as the screen lays them out.
TEST_F(CScopeReplayTest, ExportAsTextWritesTheRowsAsShown)
{
    CDataScopeView* pView = OpenFile(PollRecords(5));
    ASSERT_NE(pView, nullptr);
    EXPECT_TRUE(StateOf(*pView, ID_SCOPE_EXPORT_TEXT).bEnabled);
    const QString strOut = m_tempFolder.filePath(QStringLiteral("rows.txt"));
    m_prompter.AnswerSave(strOut);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_EXPORT_TEXT));
    // The rows depend on the window's width, so the expected text uses the view's own cells per
    // row and not a fixed number.
    const int nPerRow = CellsPerRow(pView->Metrics(), pView->viewport()->width());
    EXPECT_EQ(ReadAll(strOut), TimelineText(pView->Timeline(), nPerRow, false));
    // Makes sure that there is text at all, as two empty results would be equal too.
    EXPECT_TRUE(ReadAll(strOut).startsWith("Tx REQ0"));
}

// Ctrl+M marks the selection with a note, kept beside the capture and shown
// again when it opens; find all counts and lists every match.
TEST_F(CScopeReplayTest, MarkersAreKeptBesideTheCaptureAndFindAllListsEveryMatch)
{
    CDataScopeView* pView = OpenFile(PollRecords(6));
    ASSERT_NE(pView, nullptr);
    EXPECT_FALSE(StateOf(*pView, ID_SCOPE_MARKER).bEnabled) << "nothing selected";
    // 1045 is the answer of pair 2: 1000 + 2 * 20 + 5.
    const std::optional<TimelinePlace> answer = FindTimelinePlace(pView->Timeline(), QStringLiteral("1045 ms"));
    ASSERT_TRUE(answer);
    pView->SelectRange(answer->nFirst, answer->nLast);
    m_prompter.AnswerText(QStringLiteral("slow answer"));
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_MARKER));
    ASSERT_NE(pView->MarkerList(), nullptr);
    EXPECT_TRUE(pView->MarkerList()->isVisible());
    ASSERT_EQ(pView->MarkerList()->List()->count(), 1);
    EXPECT_TRUE(pView->MarkerList()->List()->item(0)->text().contains(QLatin1String("slow answer")));
    // Read from disk while the window is still open, so the marker must be stored when it is set
    // and not only on closing.
    const CaptureMarkers kept = ReadCaptureMarkers(m_strPath);
    ASSERT_EQ(kept.marks.size(), 1u);
    EXPECT_EQ(kept.marks[0].nPosition, answer->nFirst);
    // The request that the answer stands under starts there too, and came first.
    EXPECT_EQ(kept.marks[0].dwTime, 1040u);
    pView->GetDocument()->CloseDocument();
    DrainEvents();

    m_prompter.AnswerOpen(m_strPath);
    pView = OpenCaptureFile(*m_pFrame);
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(pView->MarkerList(), nullptr);
    // This list belongs to a new window, so its entry can only come from what was kept beside the
    // capture.
    ASSERT_EQ(pView->MarkerList()->List()->count(), 1);
    // The signal is emitted directly in place of a double click or Enter; the jump shows in the
    // selection.
    Q_EMIT pView->MarkerList()->List()->itemActivated(pView->MarkerList()->List()->item(0));
    EXPECT_EQ(pView->Selection().First(), answer->nFirst);

    QTest::keyClick(pView, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(pView->FindBar(), nullptr);
    pView->FindBar()->Edit()->setText(QStringLiteral("ANSWER"));
    QAction* pAll = pView->FindBar()->findChild<QAction*>(QStringLiteral("findAll"));
    ASSERT_NE(pAll, nullptr);
    pAll->trigger();
    ASSERT_NE(pView->FindResults(), nullptr);
    // One match for each of the six answers; the requests do not contain the word.
    EXPECT_EQ(pView->FindResults()->Summary()->text(), QStringLiteral("6 matches"));
    ASSERT_EQ(pView->FindResults()->List()->count(), 6);
    // Item 5 is the last match, so the jump must use the chosen entry and not just the first.
    Q_EMIT pView->FindResults()->List()->itemActivated(pView->FindResults()->List()->item(5));
    // Last is inclusive, so the six letters of ANSWER span a difference of 5; the digit after them
    // is not part of the match.
    EXPECT_EQ(pView->Selection().Last() - pView->Selection().First(), 5) << "the match's six bytes";
}
