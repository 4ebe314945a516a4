// SPDX-License-Identifier: GPL-3.0-or-later
// A console that records a demon log and a capture when it is told to stop:
// the test program starts itself as that console (a child process), then
// sends SIGTERM or SIGHUP (twice), or SIGKILL and looks at what the next
// start offers.

#include "support/file_bytes.h"
#include "console_walkthrough.h"

#include "datascope/capture_reader.h"
#include "datascope/capture_writer.h"
#include "datascope/data_scope_view.h"
#include "platform/core/recording_leftovers.h"
#include "platform/core/stop_signals.h"
#include "platform/ui/command_actions.h"
#include "port/sendaric.h"
#include "res/command_ids.h"
#include "shell/leftover_recordings.h"
#include "shell/main_frame.h"
#include "settings/settings_keys.h"
#include "shell/stop_request.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

namespace {

// The folder a recording child works in; without it the child case skips.
constexpr char kChildFolderVariable[] = "NMS_RECORDING_CHILD_FOLDER";

const std::vector<SimDeviceSpec> kPress{
    {"02-54-10-00-00-01",
     "Press-1",
     "Plant-A",
     "Hall-3",
     "10.1.0.5",
     {"Feeder, RS232, active, 10.200.1.1:4001, 115200, 8N1"}},
};

// Lists plain files only, sorted and without their folder, so callers join the names with
// filePath() again. A missing folder gives an empty list, which the size checks of the tests then
// report.
QStringList Names(const QString& strFolder, const QString& strPattern)
{
    return QDir(strFolder).entryList({strPattern}, QDir::Files, QDir::Name);
}

// The recording console, as a child process of the test program.
class CRecordingChild {
public:
    // Makes the two folders before the start, because the child points its temporary files and its
    // default save path at them. start() returns at once: nothing is recording until
    // WaitUntilRecording has said so.
    explicit CRecordingChild(const QString& strFolder) : m_strFolder(strFolder)
    {
        for (const char* szName : {"tmp", "files"})
            QDir(strFolder).mkpath(QString::fromLatin1(szName));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the child's copy of the environment gets the variable. In the test program itself
        // it stays unset, so RecordingChild skips there when the whole suite runs.
        environment.insert(QString::fromLatin1(kChildFolderVariable), strFolder);
        m_process.setProcessEnvironment(environment);
        // The filter limits the child to the one recording case; without it the child would run
        // the stop tests as well and start children of its own.
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=CWalkthroughTest.RecordingChild")});
    }
    // Reached with a live child when an ASSERT left the test early. Waiting after the kill makes
    // sure the process is gone before the temporary folder it writes to is removed.
    ~CRecordingChild()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Ends on the ready file or on the end of the child, so a child that fails during its set-up
    // is noticed at once and not after 90 seconds. The state is asked again afterwards, because
    // the wait alone does not tell which of the two happened.
    bool WaitUntilRecording()
    {
        return WaitUntil(
                   [&] {
                       return QFile::exists(m_strFolder + QStringLiteral("/ready"))
                              || m_process.state() == QProcess::NotRunning;
                   },
                   90000)
               && m_process.state() == QProcess::Running;
    }
    QProcess m_process;

private:
    QString m_strFolder;
};

} // namespace

// Run only as the child of the tests below: a console whose port window logs
// and whose DataScope captures, until a signal ends it.
TEST_F(CWalkthroughTest, RecordingChild)
{
    const QString strFolder = qEnvironmentVariable(kChildFolderVariable);
    if (strFolder.isEmpty())
        GTEST_SKIP() << "started by the stop tests as their child process";
    // Has to be set before a recording begins: Qt takes the temporary folder from TMPDIR on Unix,
    // and the parent looks for the recordings in exactly this folder.
    qputenv("TMPDIR", QFile::encodeName(strFolder + QStringLiteral("/tmp")));
    WriteSettingText(Setting::DefaultFilePath, strFolder + QStringLiteral("/files"));
    StartFleet(QStringLiteral("press"), kPress,
               {QStringLiteral("--status-interval"), QStringLiteral("200"), QStringLiteral("--duration"),
                QStringLiteral("120")});
    ASSERT_TRUE(WaitUntil([&] { return DeviceNode(QStringLiteral("Plant-A"), QStringLiteral("Press-1")); }, 15000));
    DoubleClickNode(DeviceNode(QStringLiteral("Plant-A"), QStringLiteral("Press-1")));
    const QString strPortTitle = QStringLiteral("Press-1-10.1.0.5");
    ASSERT_TRUE(WaitUntil([&] { return PortViewTitled(strPortTitle) != nullptr; }));
    CSendaric* pPort = PortViewTitled(strPortTitle);
    ASSERT_TRUE(Trigger(ActionsOf(*pPort), ID_LOGGING_START));
    // The scope opens for the selected port. Row 0 is port 1, which gives the title awaited below.
    ClickRow(pPort->StatisticsList(), 0);
    ASSERT_TRUE(Trigger(ActionsOf(*pPort), ID_PORT_DATASCOPE));
    CDataScopeView* pScope = ScopeViewTitled(QStringLiteral("Data Scope-Press-1(10.1.0.5) Port: 1"));
    ASSERT_NE(pScope, nullptr);
    ASSERT_TRUE(Trigger(ActionsOf(*pScope), ID_SCOPE_START));
    ASSERT_TRUE(Trigger(ActionsOf(*pScope), ID_CAPTURE_START));
    // The ready file is written only after four records, which is what lets the parent demand at
    // least four in the saved capture.
    ASSERT_TRUE(WaitUntil([&] { return pScope->Capture().Writer().RecordsWritten() >= 4; }));

    // As the program's main wires it.
    CStopSignals stopSignals;
    CStopRequest stopRequest([this]() -> QWidget* { return m_pApp->MainFrame(); });
    QObject::connect(&stopSignals, &CStopSignals::StopRequested, &stopRequest, &CStopRequest::Request);
    // Comes last, after the signal handling is connected. The parent sends its signal as soon as
    // it sees this file, and SIGTERM or SIGHUP without a handler would end the process before
    // anything is saved.
    QFile ready(strFolder + QStringLiteral("/ready"));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(m_prompter.FileRequests().isEmpty()) << "a stop asks nothing";
}

// The parameter is the signal number to send. The fixture is a plain one, as the console under
// test runs in the child.
class CStopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(CStopSignalTest, RunningRecordingsAreSavedUnderTheirProposedNamesAndTheProcessEnds)
{
    // Declared before the child and therefore destroyed after it, so the folder is removed only
    // when no process uses it any more.
    QTemporaryDir folder;
    CRecordingChild child(folder.path());
    ASSERT_TRUE(child.WaitUntilRecording()) << child.m_process.readAllStandardError().toStdString();
    // A running copy holds its recordings: they are no leftovers.
    EXPECT_TRUE(FindLeftoverRecordings(folder.filePath(QStringLiteral("tmp")),
                                       {QStringLiteral("PortDataScop"), QStringLiteral("PortLogFile")})
                    .isEmpty());
    // The second signal follows directly, while the first may still be in handling. It must
    // neither cut the saving short nor save twice, which the exit code and the counts of exactly
    // one file each check below.
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(::kill(pid_t(child.m_process.processId()), GetParam()), 0);
    ASSERT_TRUE(child.m_process.waitForFinished(60000));
    const QString strErr = QString::fromLocal8Bit(child.m_process.readAllStandardError());
    // QProcess reports a process ended by a signal's default action as CrashExit, so NormalExit
    // shows that the child handled the signal and left by itself.
    EXPECT_EQ(child.m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.m_process.exitCode(), 0) << strErr.toStdString();

    const QString strFiles = folder.filePath(QStringLiteral("files"));
    const QStringList captures = Names(strFiles, QStringLiteral("p*.cap"));
    const QStringList logs = Names(strFiles, QStringLiteral("Press-1*.log"));
    ASSERT_EQ(captures.size(), 1) << Names(strFiles, QStringLiteral("*")).join(' ').toStdString();
    ASSERT_EQ(logs.size(), 1);
    // Nobody is asked for a name during a stop, so standard error has to give the full path of
    // both files.
    for (const QString& strName : captures + logs)
        EXPECT_TRUE(strErr.contains(QStringLiteral("Saved ") + QDir(strFiles).filePath(strName)))
            << strErr.toStdString();
    CaptureContents contents;
    ASSERT_TRUE(ReadCaptureFile(QDir(strFiles).filePath(captures[0]), contents, nullptr));
    EXPECT_TRUE(contents.IsWellFormed()) << contents.strProblem.toStdString();
    EXPECT_GE(contents.nRecords, 4);
    EXPECT_TRUE(ReadAll(QDir(strFiles).filePath(logs[0])).startsWith("Varnothell Sendaric Demon Log File - "));
    // A recording that stayed behind here would be offered again at the next start although it has
    // been saved.
    EXPECT_TRUE(Names(folder.filePath(QStringLiteral("tmp")), QStringLiteral("Port*")).isEmpty());
}

// SIGHUP: the terminal the console was started from was closed.
INSTANTIATE_TEST_SUITE_P(Signals, CStopSignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest appends this to the test name and accepts only letters,
                             // digits and underscores, with no name used twice: the cases end in
                             // "/Terminate" and "/HangUp".
                             return std::string(info.param == SIGHUP ? "HangUp" : "Terminate");
                         });

// SIGKILL leaves the temporary files; the next start offers each of them,
// and a capture without its trailer is saved complete.
TEST_F(CWalkthroughTest, RecordingsOfAKilledConsoleAreOfferedAtTheNextStart)
{
    QTemporaryDir folder;
    {
        CRecordingChild child(folder.path());
        ASSERT_TRUE(child.WaitUntilRecording()) << child.m_process.readAllStandardError().toStdString();
        // The kill is awaited before anything is offered, since the recordings of a running copy
        // do not count as leftovers.
        child.m_process.kill();
        ASSERT_TRUE(child.m_process.waitForFinished(30000));
    }
    const QString strTemp = folder.filePath(QStringLiteral("tmp"));
    // One temporary file of each kind is the precondition for the two rounds of answers queued
    // below.
    ASSERT_EQ(Names(strTemp, QStringLiteral("PortDataScop*.tmp")).size(), 1);
    ASSERT_EQ(Names(strTemp, QStringLiteral("PortLogFile*.tmp")).size(), 1);

    const QString strFirst = FolderPath(QStringLiteral("files/first"));
    const QString strSecond = FolderPath(QStringLiteral("files/second"));
    // Each leftover takes one yes and one save path, so the answers are queued in pairs. Which
    // recording comes first is left open, hence the neutral names "first" and "second".
    m_prompter.AnswerYesNo(true);
    m_prompter.AnswerSave(strFirst);
    m_prompter.AnswerYesNo(true);
    m_prompter.AnswerSave(strSecond);
    OfferLeftoverRecordings(m_prompter, strTemp);
    const QStringList questions = m_prompter.TakeQuestions();
    ASSERT_EQ(questions.size(), 2);
    // The first question settles the order for all later checks. If it is about the capture,
    // strFirst holds the capture and index 1 is the log; otherwise strSecond holds the capture and
    // index 0 is the log.
    const bool bCaptureFirst = questions[0].startsWith(QStringLiteral("A capture of an earlier run was not saved:"));
    EXPECT_TRUE(questions[bCaptureFirst ? 1 : 0].startsWith(QStringLiteral("A demon log of an earlier run")))
        << questions.join('|').toStdString();
    CaptureContents contents;
    ASSERT_TRUE(ReadCaptureFile(bCaptureFirst ? strFirst : strSecond, contents, nullptr));
    EXPECT_TRUE(contents.IsWellFormed()) << contents.strProblem.toStdString();
    // Records the killed process still held in its own buffers are lost, so the count it had
    // reached is not demanded here.
    EXPECT_GT(contents.nRecords, 0);
    EXPECT_TRUE(ReadAll(bCaptureFirst ? strSecond : strFirst).startsWith("Varnothell Sendaric Demon Log File - "));
    // The log is offered under its device's name and the time it began.
    const QList<FileDialogRequest>& requests = m_prompter.FileRequests();
    ASSERT_EQ(requests.size(), 2);
    // The digits follow the device name without a separator, so a name of the form
    // "Press-1040103-0905.log" matches.
    const QString strLogName = requests[bCaptureFirst ? 1 : 0].strInitialName;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Press-1[0-9]{6}-[0-9]{4}\\.log$")).match(strLogName).hasMatch())
        << strLogName.toStdString();
    EXPECT_TRUE(Names(strTemp, QStringLiteral("Port*")).isEmpty());
}
