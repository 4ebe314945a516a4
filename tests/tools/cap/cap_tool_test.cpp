// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_bytes.h"
#include "run_cap.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Runs the tavimoor-cap program on well-formed, damaged and incomplete captures and checks its
// standard output, error text and exit status. A test writes a capture into the fixture's
// temporary folder, or pipes it in, and passes the path and options to RunCap. The statuses form
// one contract across the commands: 0 for success, 1 for input that is damaged, incomplete or
// unreadable, and 2 for a wrong command line. Damaged input must give no records at all, while a
// capture that only lacks its end still gives its complete ones.
class CCapToolTest : public ::testing::Test {
protected:
    QString Capture(const QByteArray& bytes, const QString& strName = QStringLiteral("a.cap"))
    {
        // Calls without a name share a.cap, so a later call replaces the earlier capture. A test
        // that needs two captures at once has to name them apart.
        const QString strPath = m_dir.filePath(strName);
        // A fatal ASSERT returns without a value and so cannot be used in a function that returns
        // the path. A failed write is recorded and the test goes on.
        EXPECT_TRUE(WriteBytesToFile(strPath, bytes));
        return strPath;
    }
    QString Small() { return Capture(CaptureBytes(SmallCaptureRecords())); }
    QTemporaryDir m_dir;
};

QByteArray WrongTrailer()
{
    QByteArray bytes = CaptureBytes(SmallCaptureRecords());
    // The trailer is the last four bytes, low byte first. Setting the first of them to 7 turns the
    // stored 10 into 7 and leaves the records as they were, so only the cross-check can notice.
    bytes[bytes.size() - 4] = 7;
    return bytes;
}

TEST_F(CCapToolTest, HelpDocumentsEveryCommand)
{
    const CapRun run = RunCap({QStringLiteral("--help")});
    EXPECT_EQ(run.nExitCode, 0);
    for (const char* word : {"info FILE", "dump FILE", "--hex", "--text", "export FILE --pcapng OUT", "verify FILE",
                             "view FILE", "--width N", "Exit status"})
        EXPECT_TRUE(run.out.contains(word)) << word;
}

TEST_F(CCapToolTest, InfoSummarisesTheCapture)
{
    const CapRun run = RunCap({QStringLiteral("info"), Small()});
    EXPECT_EQ(run.nExitCode, 0) << run.err.constData();
    // The records are 5 Tx bytes at 1000 ms, 3 Rx bytes at 1004 ms and 5 Tx bytes at 1030 ms. The
    // trailer's 10 equals the Tx bytes alone, not the total of 13.
    EXPECT_EQ(run.out, QByteArray("records: 3 (Tx 2, Rx 1)\n"
                                  "data bytes: Tx 10, Rx 3\n"
                                  "first time stamp: 1000 ms\n"
                                  "last time stamp: 1030 ms\n"
                                  "span: 30 ms\n"
                                  "speeds: 9600 bit/s (code 6)\n"
                                  "trailer: 10 (agrees)\n"));
}

TEST_F(CCapToolTest, InfoTellsATrailerThatDisagreesAndFails)
{
    // A wrong trailer does not suppress the summary: the disagreement is printed in it, the error
    // goes to standard error and the status becomes 1.
    const CapRun run = RunCap({QStringLiteral("info"), Capture(WrongTrailer())});
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_TRUE(run.out.contains("trailer: 7 (does not agree: the records hold 10)\n")) << run.out.constData();
    EXPECT_TRUE(run.err.contains("The trailer holds 7")) << run.err.constData();

    // A speed code without a known rate is reported but is no error, so the status stays 0. The
    // codes are listed in ascending order, 11 before 14, although the record with code 14 comes
    // first.
    const CapRun speeds = RunCap(
        {QStringLiteral("info"), Capture(CaptureBytes({{true, 14, 5, "A"}, {false, 11, 9, "B"}}))});
    EXPECT_EQ(speeds.nExitCode, 0);
    EXPECT_TRUE(speeds.out.contains("speeds: 230400 bit/s (code 11), code 14 (unknown)\n")) << speeds.out.constData();
}

TEST_F(CCapToolTest, DumpPrintsOneLinePerRecord)
{
    // The explicit length 3 is needed because the data starts with a zero byte, at which a plain C
    // string would end. The line feed, 00 and FF must all come out as dots in the text column, so
    // that a record stays on one line.
    const QString strPath = Capture(
        CaptureBytes({{true, 6, 1000, "AB\n"}, {false, 14, 1004, QByteArray("\x00\xFFz", 3)}}));
    const CapRun both = RunCap({QStringLiteral("dump"), strPath});
    EXPECT_EQ(both.nExitCode, 0);
    EXPECT_EQ(both.out, QByteArray("1000\tTx\t9600\t3\t41 42 0A\tAB.\n"
                                   "1004\tRx\tcode 14\t3\t00 FF 7A\t..z\n"));
    // Each option keeps its own column and drops the other, while the time, direction, speed and
    // length stay in place.
    EXPECT_EQ(RunCap({QStringLiteral("dump"), strPath, QStringLiteral("--hex")}).out,
              QByteArray("1000\tTx\t9600\t3\t41 42 0A\n1004\tRx\tcode 14\t3\t00 FF 7A\n"));
    EXPECT_EQ(RunCap({QStringLiteral("dump"), strPath, QStringLiteral("--text")}).out,
              QByteArray("1000\tTx\t9600\t3\tAB.\n1004\tRx\tcode 14\t3\t..z\n"));
}

TEST_F(CCapToolTest, VerifyExitCodes)
{
    const QByteArray whole = CaptureBytes(SmallCaptureRecords());
    // Rows with a null errWord check the status and the empty output only. A capture that holds no
    // records is still well formed.
    const struct {
        const char* name;
        QByteArray bytes;
        int nExit;
        const char* errWord;
    } cases[] = {
        {"well formed", whole, 0, nullptr},
        {"empty capture", CaptureBytes({}), 0, nullptr},
        {"wrong trailer", WrongTrailer(), 1, "trailer"},
        {"cut short", whole.left(60), 1, "cut short"},
        {"not a capture", "plain text", 1, "Selected file form is not for this application!"},
    };
    for (const auto& c : cases) {
        const CapRun run = RunCap({QStringLiteral("verify"), Capture(c.bytes)});
        EXPECT_EQ(run.nExitCode, c.nExit) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        if (c.errWord) {
            EXPECT_TRUE(run.err.contains(c.errWord)) << c.name << ": " << run.err.constData();
        }
    }
    // An absent file is a failure to read and gives 1. The calls below it fail on the command line
    // itself: no command, no file, an unknown command, and two dump options that exclude each
    // other.
    EXPECT_EQ(RunCap({QStringLiteral("verify"), m_dir.filePath(QStringLiteral("absent.cap"))}).nExitCode, 1);
    EXPECT_EQ(RunCap({}).nExitCode, 2);
    EXPECT_EQ(RunCap({QStringLiteral("verify")}).nExitCode, 2);
    EXPECT_EQ(RunCap({QStringLiteral("frobnicate"), Small()}).nExitCode, 2);
    EXPECT_EQ(RunCap({QStringLiteral("dump"), Small(), QStringLiteral("--hex"), QStringLiteral("--text")}).nExitCode,
              2);
}

TEST_F(CCapToolTest, DashReadsStandardInput)
{
    const QByteArray whole = CaptureBytes(SmallCaptureRecords());
    const CapRun fromFile = RunCap({QStringLiteral("dump"), Small()});
    // The dash stands for standard input, which RunCap fills and then closes, so the tool meets
    // the end of its input. The dump must equal the one read from a file.
    const CapRun piped = RunCap({QStringLiteral("dump"), QStringLiteral("-")}, whole);
    EXPECT_EQ(piped.nExitCode, 0) << piped.err.constData();
    EXPECT_EQ(piped.out, fromFile.out);

    const struct {
        const char* name;
        QByteArray input;
        const char* errWord;
    } refused[] = {
        {"nothing", QByteArray(), "Selected file form is not for this application!"},
        {"not a capture", QByteArray(100, 'x'), "Selected file form is not for this application!"},
        {"cut short", whole.left(60), "cut short"},
    };
    for (const auto& c : refused) {
        const CapRun run = RunCap({QStringLiteral("verify"), QStringLiteral("-")}, c.input);
        EXPECT_EQ(run.nExitCode, 1) << c.name;
        // There is no path to name here, so the message names standard input in its place.
        EXPECT_TRUE(run.err.startsWith("tavimoor-cap: standard input: ")) << c.name << ": " << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.errWord)) << c.name << ": " << run.err.constData();
    }
}

TEST_F(CCapToolTest, RefusesAFifoAndAFolderWithoutWaiting)
{
    // Opening a FIFO for reading normally blocks until a writer opens it, and there is no writer
    // here. A tool that opened it before checking its type would hang until RunCap gives up after
    // 60 s, and the exit code would be -1 instead of 1.
    const QString strFifo = m_dir.filePath(QStringLiteral("pipe.cap"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(strFifo).constData(), 0600), 0);
    for (const QString& strPath : {strFifo, m_dir.path()}) {
        const CapRun run = RunCap({QStringLiteral("info"), strPath});
        EXPECT_EQ(run.nExitCode, 1) << strPath.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains((strPath + " is not a regular file.").toLocal8Bit())) << run.err.constData();
    }
}

TEST_F(CCapToolTest, DamagedInputGivesAnErrorAndNoOutput)
{
    // With only the first 50 bytes left the capture counts as damaged, not merely incomplete, so
    // dump, view and export must each refuse it, name the path and print nothing.
    const QString strPath = Capture(CaptureBytes(SmallCaptureRecords()).left(50));
    for (const QStringList& args :
         {QStringList{QStringLiteral("dump"), strPath}, QStringList{QStringLiteral("view"), strPath},
          QStringList{QStringLiteral("export"), strPath, QStringLiteral("--pcapng"),
                      m_dir.filePath(QStringLiteral("out.pcapng"))}}) {
        const CapRun run = RunCap(args);
        EXPECT_EQ(run.nExitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains(strPath.toLocal8Bit())) << run.err.constData();
    }
    // A refused export must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("out.pcapng"))));
}

// A capture whose recording never ended (the console was killed) has no
// trailer: its complete records are processed, and the tool says it is
// incomplete and exits with 1.
TEST_F(CCapToolTest, IncompleteCaptureGivesItsCompleteRecordsAndFails)
{
    const QByteArray whole = CaptureBytes(SmallCaptureRecords());
    const QByteArray noTrailer = whole.left(whole.size() - 4);
    // Taking off the four trailer bytes leaves all three records whole. Taking off two more cuts
    // into the last record's data, so only the first two may be processed.
    const struct {
        const char* name;
        QByteArray bytes;
        int nRecords;
    } cases[] = {
        {"ends after a record", noTrailer, 3},
        {"ends inside the last record", noTrailer.left(noTrailer.size() - 2), 2},
    };
    for (const auto& c : cases) {
        const QString strPath = Capture(c.bytes);
        const CapRun dump = RunCap({QStringLiteral("dump"), strPath});
        EXPECT_EQ(dump.nExitCode, 1) << c.name;
        // Dump prints one line for each record and shows a line feed in the data as a dot, so
        // counting line ends counts records.
        EXPECT_EQ(dump.out.count('\n'), c.nRecords) << c.name << ": " << dump.out.constData();
        EXPECT_TRUE(dump.err.contains("incomplete capture")) << c.name << ": " << dump.err.constData();
        const CapRun view = RunCap({QStringLiteral("view"), strPath});
        EXPECT_EQ(view.nExitCode, 1) << c.name;
        EXPECT_TRUE(view.out.startsWith("Tx ")) << c.name << ": " << view.out.constData();
        EXPECT_TRUE(view.err.contains("incomplete capture")) << c.name;
        const QString strOut = m_dir.filePath(QStringLiteral("incomplete.pcapng"));
        const CapRun exported = RunCap({QStringLiteral("export"), strPath, QStringLiteral("--pcapng"), strOut});
        EXPECT_EQ(exported.nExitCode, 1) << c.name;
        EXPECT_TRUE(exported.err.contains("incomplete capture")) << c.name;
        EXPECT_GT(QFileInfo(strOut).size(), 0) << c.name;
        // Both rows export to the same name. Without the removal, the size check of the second row
        // could pass on the file the first one wrote.
        QFile::remove(strOut);
    }
}

TEST_F(CCapToolTest, ExportedPcapngReadsBackInTshark)
{
    const QString strTshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (strTshark.isEmpty())
        GTEST_SKIP() << "tshark is not installed";
    const QString strOut = m_dir.filePath(QStringLiteral("out.pcapng"));
    const CapRun run = RunCap({QStringLiteral("export"), Small(), QStringLiteral("--pcapng"), strOut});
    ASSERT_EQ(run.nExitCode, 0) << run.err.constData();

    QProcess tshark;
    // The six fields of a line come out in the order of the -e options: packet time, direction
    // flag, the time and event type of the RTAC serial header, data and comment. In the expected
    // text Tx records have direction 2 and event type 0x01, Rx records 1 and 0x02. With no start
    // given, 1004 ms is simply 1.004 s after the epoch.
    tshark.start(strTshark,
                 {QStringLiteral("-r"), strOut, QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-E"),
                  QStringLiteral("separator=,"), QStringLiteral("-e"), QStringLiteral("frame.time_epoch"),
                  QStringLiteral("-e"), QStringLiteral("frame.packet_flags_direction"), QStringLiteral("-e"),
                  QStringLiteral("rtacser.timestamp"), QStringLiteral("-e"), QStringLiteral("rtacser.eventtype"),
                  QStringLiteral("-e"), QStringLiteral("data.data"), QStringLiteral("-e"),
                  QStringLiteral("frame.comment")});
    ASSERT_TRUE(tshark.waitForFinished(60000));
    EXPECT_EQ(tshark.exitCode(), 0) << tshark.readAllStandardError().constData();
    EXPECT_EQ(tshark.readAllStandardOutput(),
              QByteArray("1.000000000,0x00000002,1.000000000,0x01,4142434445,speed 9600 bit/s\n"
                         "1.004000000,0x00000001,1.004000000,0x02,78797a,speed 9600 bit/s\n"
                         "1.030000000,0x00000002,1.030000000,0x01,464748494a,speed 9600 bit/s\n"));
}
} // namespace

namespace {
// The wall-clock start comes from --start or from the markers file beside
// the capture, and changes the packets' stamps only.
TEST_F(CCapToolTest, ExportStampsWithTheStartFromTheOptionOrTheMarkersFile)
{
    const QString strCapture = Small();
    // Exports the same capture to a new name and returns the file's bytes, or an empty array if it
    // cannot be opened.
    const auto exported = [&](const QStringList& extra, const char* szOut) {
        const QString strOut = m_dir.filePath(QString::fromLatin1(szOut));
        const CapRun run = RunCap(QStringList{QStringLiteral("export"), strCapture, QStringLiteral("--pcapng"), strOut}
                                  + extra);
        EXPECT_EQ(run.nExitCode, 0) << run.err.constData();
        QFile file(strOut);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Both of these exports have to run before the markers file is written, since from then on an
    // export without --start takes its start from that file.
    const QByteArray plain = exported({}, "plain.pcapng");
    const QByteArray given = exported({QStringLiteral("--start"), QStringLiteral("2004-01-03T09:05:00Z")},
                                      "given.pcapng");
    ASSERT_FALSE(plain.isEmpty());
    // Equal size with different content fits a start that alters the stamps and adds nothing to
    // the file.
    EXPECT_EQ(plain.size(), given.size());
    EXPECT_NE(plain, given);
    // The markers file is named after the whole capture name, here a.cap.markers. Its 10:05 at
    // +01:00 is the same instant as 09:05Z, so the export must match the one made with --start
    // byte for byte.
    ASSERT_TRUE(WriteBytesToFile(strCapture + QStringLiteral(".markers"),
                                 "# TavimoorNMS capture markers\nstart\t2004-01-03T10:05:00.000+01:00\n"));
    EXPECT_EQ(exported({}, "beside.pcapng"), given);

    // A start without a zone is a usage error, even though the markers file beside the capture
    // holds a usable start.
    const CapRun noZone = RunCap({QStringLiteral("export"), strCapture, QStringLiteral("--pcapng"),
                                  m_dir.filePath(QStringLiteral("x.pcapng")), QStringLiteral("--start"),
                                  QStringLiteral("2004-01-03T09:05:00")});
    EXPECT_EQ(noZone.nExitCode, 2);
    EXPECT_TRUE(noZone.err.contains("zone")) << noZone.err.constData();
}
} // namespace
