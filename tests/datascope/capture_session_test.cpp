// SPDX-License-Identifier: GPL-3.0-or-later
// The capture session without a window: real files in a temporary folder,
// the save and export dialogs answered by the scripted prompter.

#include "support/file_bytes.h"
#include "support/scripted_prompter.h"
#include "capture_bytes.h"

#include "datascope/capture_markers.h"
#include "datascope/capture_reader.h"
#include "datascope/capture_session.h"
#include "datascope/pcapng_export.h"
#include "platform/core/stop_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {
// Drives a capture session through start, record, stop and export, and compares the files it
// leaves with the bytes the capture helpers build. The fixture hands the session a scripted
// prompter, a fixed stop flag and a callback that counts its notices, and the tests put their
// target files in one temporary folder. Dialog answers have to be queued before Stop or an export
// call, because the session asks while that call runs. A capture lives in a temporary file until
// Stop moves it to the chosen path or, after Cancel, deletes it.
class CFixedStopState final : public IStopState {
public:
    bool IsStopRequested() const override { return m_bStopping; }
    bool m_bStopping = false;
};

class CCaptureSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Passes the length of the data alone, without the record head, and holds the encoded bytes in
    // a local so that they outlive the call.
    void Record(const TestRecord& r)
    {
        const QByteArray bytes = RecordBytes(r);
        m_session.Record(RecordPointer(bytes), int(r.data.size()));
    }
    QString Path(const char* szName) const { return m_dir.filePath(QString::fromLatin1(szName)); }

    QTemporaryDir m_dir;
    CScriptedPrompter m_prompter;
    CFixedStopState m_stop;
    int m_nNotices = 0;
    // Declared last because members are constructed in declaration order and its initializer uses
    // the prompter, the stop flag and the counter; on destruction the session goes first, while
    // they still exist.
    CCaptureSession m_session{m_prompter, m_stop, [this] { ++m_nNotices; }};
};

TEST_F(CCaptureSessionTest, RecordsTakenWhileCapturingAreSavedWhereTheUserSays)
{
    // Recorded before Start, so its six bytes must show up neither in the state line, which counts
    // 5 + 3 + 5 = 13 data bytes, nor in the saved file.
    Record({true, 6, 900, "before"});
    ASSERT_TRUE(m_session.Start());
    EXPECT_EQ(m_nNotices, 1);
    EXPECT_TRUE(m_session.IsCapturing());
    EXPECT_TRUE(m_session.Name().startsWith(QLatin1Char('p'))) << m_session.Name().toStdString();
    const QString strTemp = m_session.TempPath();
    EXPECT_TRUE(QFile::exists(strTemp));
    ASSERT_TRUE(m_session.Start()) << "a second start keeps the running capture";
    EXPECT_EQ(m_session.TempPath(), strTemp);
    EXPECT_EQ(m_nNotices, 1);
    for (const TestRecord& r : SmallCaptureRecords())
        Record(r);
    EXPECT_TRUE(m_session.StateLine().contains(QLatin1String("13"))) << m_session.StateLine().toStdString();
    m_prompter.AnswerSave(Path("saved.cap"));
    // Taken after the records but before Stop, so a start time set only on saving could come out
    // later than this and fail.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    m_session.Stop();
    EXPECT_FALSE(m_session.IsCapturing());
    // The first record's wall-clock time is kept beside the capture.
    const std::optional<QDateTime> start = ReadCaptureMarkers(Path("saved.cap")).start;
    ASSERT_TRUE(start);
    EXPECT_LE(*start, before);
    EXPECT_GE(*start, before.addSecs(-60));
    EXPECT_TRUE(m_session.StateLine().isEmpty());
    EXPECT_EQ(ReadAll(Path("saved.cap")), CaptureBytes(SmallCaptureRecords()));
    EXPECT_EQ(m_session.SavedPath(), Path("saved.cap"));
    EXPECT_FALSE(QFile::exists(strTemp));
    Record({true, 6, 2000, "after"});
    // 33 header bytes, three heads of 8, 13 data bytes and a 4-byte trailer make 74; the record
    // sent after Stop adds nothing.
    EXPECT_EQ(ReadAll(Path("saved.cap")).size(), 74);
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
}

TEST_F(CCaptureSessionTest, CancelledSaveDiscardsAfterAskingAndStopWithoutCaptureDoesNothing)
{
    m_session.Stop();
    EXPECT_TRUE(m_prompter.FileRequests().isEmpty());
    ASSERT_TRUE(m_session.Start());
    const QString strTemp = m_session.TempPath();
    // An empty answer stands for Cancel, after which the session asks a yes/no question; yes gives
    // up the capture.
    m_prompter.AnswerSave(std::nullopt);
    m_prompter.AnswerYesNo(true);
    m_session.Stop();
    EXPECT_EQ(m_prompter.TakeQuestions().size(), 1);
    EXPECT_FALSE(QFile::exists(strTemp));
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty()) << "no markers file without a capture";
    EXPECT_TRUE(m_session.SavedPath().isEmpty());
}

// A failing write is told once, after the record's delivery, and the records
// written before it are kept.
TEST_F(CCaptureSessionTest, AWriteFailureIsToldOnceAndTheRecordsBeforeItAreSaved)
{
    ASSERT_TRUE(m_session.Start());
    // Set once the capture is open: the header (33) and two records of 28 bytes reach 89, and a
    // third would need 117.
    CFileSizeLimit limit(100);
    ASSERT_TRUE(limit.IsSet());
    for (int i = 0; i < 10; ++i)
        Record({true, 6, std::uint32_t(1000 + i), QByteArray(20, 'a')});
    limit.Lift();
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty()) << "not inside the delivery";
    // The message waits in the event queue, so it appears only when events are processed, not
    // during Record.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_prompter.TakeMessages().size(), 1);
    m_prompter.AnswerSave(Path("cut.cap"));
    m_session.Stop();
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty()) << "the failure was told already";
    CaptureContents contents;
    ASSERT_TRUE(ReadCaptureFile(Path("cut.cap"), contents, nullptr));
    EXPECT_GE(contents.nRecords, 1);
    // Holds only if no half-written record was counted: two records, for example, have to give 40
    // bytes.
    EXPECT_EQ(contents.nTxData, std::uint64_t(20 * contents.nRecords));
}

TEST_F(CCaptureSessionTest, ExportWritesTheSavedCaptureAsPcapngAndRefusesDamage)
{
    const QByteArray good = CaptureBytes(SmallCaptureRecords());
    // The trailer decides the outcome. Cut off, the capture is still exported, with a message;
    // present but holding 1 where the larger total is 10, it is refused and no file appears.
    struct Case {
        const char* szName;
        QByteArray bytes;
        bool bWritten;
        const char* szMessage; // empty: none
    } cases[] = {
        {"good.cap", good, true, ""},
        {"unfinished.cap", good.left(good.size() - 4), true, "incomplete"},
        {"wrong.cap", good.left(good.size() - 4) + QByteArray("\x01\0\0\0", 4), false, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        ASSERT_TRUE(WriteBytesToFile(Path(c.szName), c.bytes));
        m_session.SetSavedPath(Path(c.szName));
        const QString strOut = Path(c.szName) + QStringLiteral(".pcapng");
        m_prompter.AnswerSave(strOut);
        m_session.ExportPcapng();
        EXPECT_EQ(QFile::exists(strOut), c.bWritten);
        const QStringList messages = m_prompter.TakeMessages();
        if (*c.szMessage) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(QLatin1String(c.szMessage))) << messages[0].toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty());
            // Only the good case has no message, so parsing the intact bytes gives the contents
            // its export must match.
            CaptureContents contents;
            ASSERT_TRUE(ParseCapture(good, contents, nullptr));
            EXPECT_EQ(ReadAll(strOut), PcapngFromCapture(contents));
        }
    }
}
// Export as Text: a ".tsv" name gets the records as the tool dumps them,
// any other the rows the window shows; without a capture file only rows.
TEST_F(CCaptureSessionTest, ExportAsTextWritesTheRecordsOrTheRows)
{
    const auto rows = [] { return QByteArray("Tx ROWS\nRx\n"); };
    m_prompter.AnswerSave(Path("live.tsv"));
    m_session.ExportText(rows);
    EXPECT_EQ(ReadAll(Path("live.tsv")), rows());
    ASSERT_FALSE(m_prompter.FileRequests().isEmpty());
    // No saved capture is set yet, so the dialog does not offer the record dump and even a .tsv
    // name receives the rows.
    EXPECT_FALSE(m_prompter.FileRequests().back().strFilter.contains(QLatin1String("tsv")));

    ASSERT_TRUE(WriteBytesToFile(Path("small.cap"), CaptureBytes(SmallCaptureRecords())));
    m_session.SetSavedPath(Path("small.cap"));
    m_prompter.AnswerSave(Path("small.tsv"));
    m_session.ExportText(rows);
    // Tabs separate the columns; the fourth is the data length, followed by the same bytes in hex
    // and as text, so 5 goes with 41 to 45 and ABCDE.
    EXPECT_EQ(ReadAll(Path("small.tsv")), QByteArray("1000\tTx\t9600\t5\t41 42 43 44 45\tABCDE\n"
                                                     "1004\tRx\t9600\t3\t78 79 7A\txyz\n"
                                                     "1030\tTx\t9600\t5\t46 47 48 49 4A\tFGHIJ\n"));
    EXPECT_EQ(m_prompter.FileRequests().back().strInitialName, QStringLiteral("small.tsv"));
    m_prompter.AnswerSave(Path("small.txt"));
    m_session.ExportText(rows);
    EXPECT_EQ(ReadAll(Path("small.txt")), rows());

    // A target that cannot be written is told, with its name.
    m_prompter.AnswerSave(Path("missing/folder/x.txt"));
    m_session.ExportText(rows);
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("x.txt"))) << messages[0].toStdString();
}
} // namespace
