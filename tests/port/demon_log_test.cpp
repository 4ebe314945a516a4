// SPDX-License-Identifier: GPL-3.0-or-later
// The demon log of a port window: the whole file of a scripted session,
// saving and discarding, the suggested name and the failures of the files.

#include "port_fixture.h"

#include "platform/ui/child_frame.h"
#include "platform/ui/list_control.h"
#include "res/command_ids.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"

#include <QDir>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <sys/resource.h>

namespace {

// Plays whole sessions against a port window's demon log. A CTestPeer stands for the device, its
// status messages become log lines in a temporary file, and saving or closing moves that file to
// the path the scripted prompter answers. Two things must be set in advance: the answers to
// dialogs before whatever opens them, and m_now before the event whose time is written. Failures
// are produced with a file size limit, a bad TMPDIR and a target folder that does not exist.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DeviceInfo SessionDevice()
{
    DeviceInfo info = MakeDeviceInfo(7, "Dev1", "Plant", 3);
    // Clears the whole field first, so nothing of a longer earlier text stays behind the new
    // terminator.
    std::memset(info.location, 0, sizeof info.location);
    std::strcpy(info.location, "Hall 2");
    return info;
}

std::vector<PortConfig> SessionPorts()
{
    return {MakePortConfig("in", 0x00, 0, {192, 168, 0, 2}, 0x1F90, 9600, 0x03),
            MakePortConfig("scale", 0x10, 1, {10, 0, 0, 1}, 4001, 19200, 0x0E),
            MakePortConfig("door", 0x20, 2, {0, 0, 0, 0}, 23, 115200, 0x13)};
}

// Holds the size of files this process may write, for the time of a test.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t limit)
    {
        // Writing past the limit raises this signal, which ends the process by default. With it
        // ignored, the write fails with an error that the code under test can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        // Lowers just the soft limit. The hard one stays as it was, so the destructor can raise
        // the soft limit again without privileges.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit holds for the whole process, so tests keep this object in a small block around the
    // one step that has to fail.
    ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

class CDemonLogTest : public CPortFixture {
protected:
    CSendaric* OpenSessionWindow(CTestPeer& peer)
    {
        // Also leaves the slot in m_nSlot, which the cases need for SendStatus and for their
        // checks on the link.
        m_nSlot = ConnectDevice(peer, SessionDevice(), SessionPorts());
        return m_nSlot >= 0 ? OpenPortWindowFor(m_nSlot) : nullptr;
    }
    QString SavePath(const QString& name) const { return m_saveFolder.filePath(name); }
    // With "Auto Delete" on, a logging window whose log the next Save dialog
    // puts at target; false when it did not open.
    bool StartAutoDeleteLog(CTestPeer& peer, const QString& target)
    {
        m_preferences.m_bAutoDelete = true;
        CSendaric* pView = OpenSessionWindow(peer);
        if (!pView)
            return false;
        RunCommand(*pView, ID_LOGGING_START);
        // Queued after the start, for the dialog that opens later when the device is lost.
        // Starting a log asks nothing.
        m_prompter.AnswerSave(target);
        return pView->IsLogging();
    }

    int m_nSlot = -1;
    QTemporaryDir m_saveFolder;
};

} // namespace

TEST_F(CDemonLogTest, WholeSessionIsWrittenAsTheFixture)
{
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    SendStatus(peer, m_nSlot, MakePortStatus(1, 2, 1));

    EXPECT_TRUE(RunCommand(*pView, ID_LOGGING_START));
    ASSERT_TRUE(pView->IsLogging());
    // The log takes its times from m_now, so both status messages below carry 09:07:30.
    m_now = QDateTime(QDate(2003, 1, 15), QTime(9, 7, 30));
    SendStatus(peer, m_nSlot, MakePortStatus(3, 2, 2));
    SendStatus(peer, m_nSlot, MakePortStatus(1, 2, 3));
    m_now = QDateTime(QDate(2003, 1, 15), QTime(9, 8, 0));
    SendStatus(peer, m_nSlot, MakePortStatus(2, 1, 4));

    m_now = QDateTime(QDate(2003, 1, 15), QTime(9, 10, 0));
    peer.Close();
    // Kept apart from the slot of the second connection, since a returning device need not get the
    // same one.
    const int nOld = m_nSlot;
    ASSERT_TRUE(WaitUntil([&] { return !m_pLink->Slot(nOld).IsConnected(); }));

    m_now = QDateTime(QDate(2003, 1, 15), QTime(9, 11, 0));
    CTestPeer back;
    const int nNew = ConnectDevice(back, SessionDevice(), SessionPorts());
    ASSERT_GE(nNew, 0);
    // The open window has to move to the new slot before the next status is sent, otherwise that
    // message would not reach this log.
    ASSERT_TRUE(WaitUntil([&] { return PortView(nNew) == pView; }));
    m_now = QDateTime(QDate(2003, 1, 15), QTime(9, 11, 10));
    SendStatus(back, nNew, MakePortStatus(1, 2, 5));

    const QString target = SavePath(QStringLiteral("session.log"));
    m_prompter.AnswerSave(target);
    EXPECT_TRUE(RunCommand(*pView, ID_SAVE_LOG));
    EXPECT_FALSE(pView->IsLogging());
    // Compared as a whole, so the times and the status values above are tied to the fixture file;
    // changing one means changing the other.
    EXPECT_EQ(ReadFile(target), ReadFile(QStringLiteral(NMS_PORT_FIXTURES "/demon_log_session.log")));
}

TEST_F(CDemonLogTest, SaveAsksWithTheSuggestedNameAndMovesTheTemporaryFile)
{
    // Must be stored before saving: it is the folder the Save dialog is expected to open in.
    WriteSettingText(Setting::DefaultFilePath, m_saveFolder.path());
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    EXPECT_FALSE(IsEnabled(*pView, ID_SAVE_LOG));
    EXPECT_FALSE(IsChecked(*pView, ID_LOGGING_START));

    RunCommand(*pView, ID_LOGGING_START);
    // Remembered now, because the test asks after saving whether this very file is gone.
    const QString temp = pView->TempLogPath();
    EXPECT_EQ(QFileInfo(temp).dir(), QDir(m_tempFolder.path()));
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(QStringLiteral("PortLogFile")));
    EXPECT_TRUE(ReadFile(temp).startsWith("Varnothell Sendaric Demon Log File - Wed Jan 15 09:07:05 2003\n"));
    // Device name, then date as yymmdd, a hyphen and the time as hhmm: Dev1, 030115, 0907.
    EXPECT_EQ(pView->LogName(), QByteArray("Dev1030115-0907.log"));
    EXPECT_TRUE(IsChecked(*pView, ID_LOGGING_START));
    EXPECT_TRUE(IsEnabled(*pView, ID_SAVE_LOG));

    // A second start while logging changes nothing.
    const QByteArray written = ReadFile(temp);
    RunCommand(*pView, ID_LOGGING_START);
    EXPECT_EQ(pView->TempLogPath(), temp);
    EXPECT_EQ(ReadFile(temp), written);

    const QString target = SavePath(QStringLiteral("kept.log"));
    m_prompter.AnswerSave(target);
    RunCommand(*pView, ID_SAVE_LOG);
    // Stops the test if no dialog was asked for, as the next line takes the first request by
    // reference.
    ASSERT_EQ(m_prompter.FileRequests().size(), 1);
    const FileDialogRequest& request = m_prompter.FileRequests().front();
    EXPECT_EQ(request.strInitialName, QStringLiteral("Dev1030115-0907.log"));
    EXPECT_EQ(request.strDefaultExtension, QStringLiteral("log"));
    EXPECT_EQ(request.strFilter, QStringLiteral("Tavimoor Demon Log files(*.log)|*.log|All Files(*.*)|*.*|"));
    EXPECT_EQ(request.strInitialFolder, m_saveFolder.path());
    // The saved file holds the same bytes the temporary one had; saving adds no closing text.
    EXPECT_EQ(ReadFile(target), written);
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_FALSE(IsEnabled(*pView, ID_SAVE_LOG));
    EXPECT_TRUE(pView->LogName().isEmpty());
}

TEST_F(CDemonLogTest, SavingOverAnExistingFileReplacesIt)
{
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    const QString target = SavePath(QStringLiteral("old.log"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Old bytes left standing after the new text would break the comparison at the end, so
        // writing into the file without truncating it is noticed.
        old.write("an older log that is longer than the header would be ... .... ....");
    }
    RunCommand(*pView, ID_LOGGING_START);
    const QByteArray written = ReadFile(pView->TempLogPath());
    m_prompter.AnswerSave(target);
    RunCommand(*pView, ID_SAVE_LOG);
    EXPECT_EQ(ReadFile(target), written);
}

TEST_F(CDemonLogTest, CancelDeletesTheTemporaryFileAndTheNextStartBeginsANewOne)
{
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    RunCommand(*pView, ID_LOGGING_START);
    const QString first = pView->TempLogPath();
    ASSERT_TRUE(QFile::exists(first));
    // No path stands for Cancel. The question that follows is answered with yes, so the data are
    // discarded.
    m_prompter.AnswerSave(std::nullopt);
    m_prompter.AnswerYesNo(true);
    RunCommand(*pView, ID_SAVE_LOG);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(pView->IsLogging());
    EXPECT_TRUE(QDir(m_tempFolder.path()).isEmpty());

    // One minute on, the header must read 09:08:05; a reused file would still show 09:07:05.
    m_now = m_now.addSecs(60);
    RunCommand(*pView, ID_LOGGING_START);
    EXPECT_TRUE(
        ReadFile(pView->TempLogPath()).startsWith("Varnothell Sendaric Demon Log File - Wed Jan 15 09:08:05 2003\n"));
    // Discards the second log too, so the test does not end with a window that is still logging.
    m_prompter.AnswerSave(std::nullopt);
    m_prompter.AnswerYesNo(true);
    RunCommand(*pView, ID_SAVE_LOG);
}

TEST_F(CDemonLogTest, ClosingALoggingWindowAsksWhereToSaveFirst)
{
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    RunCommand(*pView, ID_LOGGING_START);
    const QString target = SavePath(QStringLiteral("closed.log"));
    // Cancel asks before the log goes; No brings the dialog back.
    m_prompter.AnswerSave(std::nullopt);
    // The three answers are used in order: Cancel, No to discarding, then a path. That makes two
    // Save dialogs and one question, as checked below.
    m_prompter.AnswerYesNo(false);
    m_prompter.AnswerSave(target);
    CloseWindow(*pView);
    EXPECT_EQ(m_prompter.TakeQuestions(), QStringList{QStringLiteral("Discard the recorded data?")});
    EXPECT_EQ(m_prompter.FileRequests().size(), 2);
    EXPECT_TRUE(ReadFile(target).contains("Date\t\tTime\t\tPort\tDemon\tStatus\r\n"));
    EXPECT_EQ(OpenDocumentCount(1), 0);
}

TEST_F(CDemonLogTest, AutoDeleteOfALoggingWindowAsksWhereToSaveFirst)
{
    CTestPeer peer;
    const QString target = SavePath(QStringLiteral("lost.log"));
    ASSERT_TRUE(StartAutoDeleteLog(peer, target));
    // Losing the device is what closes the window here; the path queued by StartAutoDeleteLog
    // answers the dialog this opens.
    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return OpenDocumentCount(1) == 0; }));
    EXPECT_TRUE(QFile::exists(target));
    // After the log is saved, the slot must be free again and hold no pointer to the closed
    // document.
    EXPECT_FALSE(m_pLink->Slot(m_nSlot).IsInUse());
    EXPECT_EQ(m_pLink->Slot(m_nSlot).PortDoc(), nullptr);
}

// "Auto Delete" closes the window of a lost device; when the device comes
// back while the log's Save dialog is open, the window stays for it (moved
// to its new connection) and the device is not told to stop.
TEST_F(CDemonLogTest, ADeviceBackDuringTheLostLogsSaveDialogKeepsItsWindow)
{
    CTestPeer peer;
    const QString target = SavePath(QStringLiteral("lost.log"));
    ASSERT_TRUE(StartAutoDeleteLog(peer, target));
    CTestPeer back;
    int nBackSlot = -1;
    // Runs while the Save dialog is open, which puts the reconnection in the middle of the closing
    // of the window.
    m_prompter.WhileNextSaveOpen([&] {
        nBackSlot = ConnectDevice(back, SessionDevice(), SessionPorts());
        WaitUntil([&] { return m_pLink->Slot(nBackSlot).PortDoc() != nullptr; });
        // Drops what was sent while connecting, so the last check looks only at bytes sent after
        // the window moved.
        back.TakeReceived();
    });
    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(target); }));
    // A close that was merely postponed gets time to happen before the test claims that the window
    // stayed.
    PumpEvents(50);
    RunDeferredDeletes();
    ASSERT_GE(nBackSlot, 0);
    EXPECT_EQ(OpenDocumentCount(1), 1) << "the returned device keeps its window";
    EXPECT_NE(m_pLink->Slot(nBackSlot).PortDoc(), nullptr);
    EXPECT_FALSE(back.Received().contains(QByteArray("\x53\x05\xff\x45", 4))) << "no stop command";
}

// The notice runs a nested event loop in which the device link goes on.
class CDemonLogNoticeTest : public CDemonLogTest {
protected:
    void SetUp() override
    {
        // Far longer than the case takes, so the notice does not disappear by itself before the
        // device is gone.
        m_nLogNoticeMs = 60000; // the test closes it
        CDemonLogTest::SetUp();
    }
};

TEST_F(CDemonLogNoticeTest, WindowClosedByTheLinkDuringTheNoticeClosesOnceTheNoticeIsGone)
{
    m_preferences.m_bAutoDelete = true;
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    const QString target = SavePath(QStringLiteral("during notice.log"));
    // Queued before the start command, because the window may be closed and ask for a path before
    // that command returns.
    m_prompter.AnswerSave(target);
    // While the notice shows: the device goes; once the link has handled
    // that, the notice is closed.
    bool bPeerClosed = false;
    bool bLeftDuringNotice = false;
    QTimer watcher;
    // RunCommand below does not return while the notice is up, so the steps in between have to
    // come from a timer served by the notice's own event loop.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* pNotice = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!pNotice)
            return;
        // The first tick that finds the notice closes the peer and sets the flag. Later ticks wait
        // until the slot has let go of its document, and then close the notice.
        if (!std::exchange(bPeerClosed, true)) {
            peer.Close();
        } else if (m_pLink->Slot(m_nSlot).PortDoc() == nullptr) {
            // The slot must have dropped its view along with the document, or the link would keep
            // a pointer to a closing window.
            bLeftDuringNotice = m_pLink->Slot(m_nSlot).PortFormView() == nullptr;
            pNotice->accept();
        }
    });
    watcher.start(10);

    // pView is not used after this line, as the window may already be closed.
    RunCommand(*pView, ID_LOGGING_START);
    EXPECT_TRUE(bLeftDuringNotice);
    EXPECT_EQ(m_prompter.FileRequests().size(), 1);
    EXPECT_EQ(m_prompter.FileRequests().front().strInitialName, QStringLiteral("Dev1030115-0907.log"));
    RunDeferredDeletes();
    EXPECT_EQ(OpenDocumentCount(1), 0);
    EXPECT_TRUE(ReadFile(target).startsWith("Varnothell Sendaric Demon Log File - "));
    EXPECT_FALSE(m_pLink->Slot(m_nSlot).IsInUse());
}

TEST_F(CDemonLogTest, NameThatClimbsFoldersSuggestsAPlainFileName)
{
    CTestPeer peer;
    DeviceInfo info = SessionDevice();
    std::memset(info.name, 0, sizeof info.name);
    std::strcpy(info.name, "../../x/Dev1");
    m_nSlot = ConnectDevice(peer, info, SessionPorts());
    CSendaric* pView = OpenPortWindowFor(m_nSlot);
    ASSERT_NE(pView, nullptr);
    RunCommand(*pView, ID_LOGGING_START);
    // The slashes and the leading dots are dropped and the rest is joined, so ../../x/Dev1 gives
    // xDev1 and the name cannot lead out of the folder.
    EXPECT_EQ(pView->LogName(), QByteArray("xDev1030115-0907.log"));
    m_prompter.AnswerSave(std::nullopt);
    m_prompter.AnswerYesNo(true);
    RunCommand(*pView, ID_SAVE_LOG);
    EXPECT_EQ(m_prompter.FileRequests().front().strInitialName, QStringLiteral("xDev1030115-0907.log"));
}

namespace {
// The names of the files in a folder as the system spells them.
std::vector<std::string> FileNameBytes(const QString& strFolder)
{
    std::vector<std::string> names;
    // std::filesystem gives the names as raw bytes, whereas a QString would already have decoded
    // them and lost the difference this test is about.
    for (const auto& entry : std::filesystem::directory_iterator(QFile::encodeName(strFolder).toStdString()))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted by byte to compare with the lists of
    // the cases.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST_F(CDemonLogTest, NameThatIsNotUtf8KeepsItsBytesInTheSavedFileName)
{
    // "Dév1" in Latin-1: shown decoded in the dialog, saved with its own bytes.
    const std::string exact = "D\xE9v1030115-0907.log";
    const QString shown = QString::fromLatin1(exact.c_str());
    struct Case {
        const char* szWhat;
        bool bOtherFileSystem; // the save folder on /dev/shm: the copy path
        bool bExactNameExists;
        const char* szChosen; // null: the suggestion as it stands
        std::vector<std::string> files;
    };
    // The name as Qt would write it to disk. In UTF-8 its second byte is C3, below the E9 of the
    // exact name, which is why decoded stands first where both files are expected.
    const std::string decoded = QFile::encodeName(shown).toStdString();
    const Case cases[] = {
        {"suggestion kept", false, false, nullptr, {exact}},
        {"suggestion kept, across file systems", true, false, nullptr, {exact}},
        // The dialog asked about the decoded name only: the other file stays.
        {"a file of that name exists", false, true, nullptr, {decoded, exact}},
        {"another name typed", false, false, "other.log", {"other.log"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir shm(QStringLiteral("/dev/shm/nms-log-XXXXXX"));
        QTemporaryDir local;
        const QString folder = c.bOtherFileSystem ? shm.path() : local.path();
        ASSERT_TRUE(shm.isValid() && local.isValid());
        // Put together from bytes; going through a QString would encode the name again and give a
        // different file.
        const std::string existing = QFile::encodeName(folder).toStdString() + "/" + exact;
        if (c.bExactNameExists) {
            std::ofstream older(existing);
            older << "older log";
        }

        CTestPeer peer;
        DeviceInfo info = SessionDevice();
        std::memset(info.name, 0, sizeof info.name);
        std::strcpy(info.name, "D\xE9v1");
        const int nSlot = ConnectDevice(peer, info, SessionPorts());
        CSendaric* pView = OpenPortWindowFor(nSlot);
        ASSERT_NE(pView, nullptr) << c.szWhat;
        RunCommand(*pView, ID_LOGGING_START);
        EXPECT_EQ(pView->LogName(), QByteArray(exact.c_str())) << c.szWhat;
        const QByteArray written = ReadFile(pView->TempLogPath());
        // The dialog returns the decoded name, so the code has to recognise its own suggestion and
        // put the original bytes back.
        m_prompter.AnswerSave(QDir(folder).filePath(c.szChosen ? QString::fromLatin1(c.szChosen) : shown));
        RunCommand(*pView, ID_SAVE_LOG);
        // The requests pile up over the rounds of the loop, so this round's is the last.
        EXPECT_EQ(m_prompter.FileRequests().back().strInitialName, shown) << c.szWhat;
        EXPECT_TRUE(m_prompter.TakeMessages().isEmpty()) << c.szWhat;

        EXPECT_EQ(FileNameBytes(folder), c.files) << c.szWhat;
        // A typed name is used as typed. An unchanged suggestion goes to the exact bytes, unless a
        // file of that name exists; then the decoded name is used.
        const std::string saved = QFile::encodeName(folder).toStdString() + "/"
                                  + (c.szChosen           ? std::string(c.szChosen)
                                     : c.bExactNameExists ? decoded
                                                          : exact);
        std::ifstream in(saved, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(QByteArray::fromStdString(content), written) << c.szWhat;
        if (c.bExactNameExists) {
            std::ifstream old(existing);
            std::string text;
            std::getline(old, text);
            EXPECT_EQ(text, "older log");
        }
        // Each round ends its window and connection before peer and the folders go out of scope,
        // so the next one starts with no window left over.
        CloseWindow(*pView);
        peer.Close();
        ASSERT_TRUE(WaitUntil([&] { return !m_pLink->Slot(nSlot).IsConnected(); }));
        RunDeferredDeletes();
    }
}

TEST_F(CDemonLogTest, NoTemporaryFolderMeansNoLoggingAndAMessage)
{
    const QString notAFolder = m_saveFolder.filePath(QStringLiteral("plain file"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    // Two ways to have no temporary folder: a path that does not exist, and one that names a plain
    // file.
    for (const QString& folder : {m_saveFolder.filePath(QStringLiteral("missing")), notAFolder}) {
        // Changed after the window is open, so the folder has to be looked up when logging starts.
        qputenv("TMPDIR", folder.toLocal8Bit());
        RunCommand(*pView, ID_LOGGING_START);
        const QStringList messages = m_prompter.TakeMessages();
        ASSERT_EQ(messages.size(), 1) << folder.toStdString();
        EXPECT_TRUE(messages.front().startsWith(QStringLiteral("The demon log cannot be started.\n")));
        EXPECT_FALSE(pView->IsLogging());
        EXPECT_FALSE(IsEnabled(*pView, ID_SAVE_LOG));
        EXPECT_TRUE(pView->TempLogPath().isEmpty());
        // A failed start must not fall back to a file in the current folder.
        EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("PortLogFile"))));
    }
}

TEST_F(CDemonLogTest, HeaderThatCannotBeWrittenLeavesNoFileAndNoLogging)
{
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    {
        // The header takes 68 bytes: 37 of title, 24 of date, its line feed and 6 of line ends.
        // With 40 allowed, the file is created but the header does not fit.
        CFileSizeLimit limit(40);
        RunCommand(*pView, ID_LOGGING_START);
    }
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().startsWith(QStringLiteral("The demon log cannot be started.\nCannot write ")));
    EXPECT_FALSE(pView->IsLogging());
    // The partly written file has to be removed as well.
    EXPECT_TRUE(QDir(m_tempFolder.path()).isEmpty());
}

TEST_F(CDemonLogTest, WriteFailureWhileLoggingStopsAndKeepsWhatWasWritten)
{
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    RunCommand(*pView, ID_LOGGING_START);
    const QString temp = pView->TempLogPath();
    const QByteArray written = ReadFile(temp);
    {
        // Leaves room for 10 more bytes, less than an event line needs, so the file is fine until
        // the next status arrives.
        CFileSizeLimit limit(rlim_t(written.size() + 10));
        SendStatus(peer, m_nSlot, MakePortStatus(3, 2, 1));
    }
    EXPECT_FALSE(pView->IsLogging());
    EXPECT_FALSE(IsEnabled(*pView, ID_SAVE_LOG));
    QStringList messages;
    // Logging stops at once but the message may come later, from the event loop. TakeMessages
    // empties the list, so the results are collected across the polls.
    ASSERT_TRUE(WaitUntil([&] {
        messages += m_prompter.TakeMessages();
        return !messages.isEmpty();
    }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().startsWith(QStringLiteral("Writing the demon log failed: ")));
    EXPECT_TRUE(
        messages.front().endsWith(QStringLiteral("What was written is kept in ") + QDir::toNativeSeparators(temp)));
    const QByteArray kept = ReadFile(temp);
    // Not compared for equality, because part of the failed line may have reached the file.
    EXPECT_TRUE(kept.startsWith(written));
    // Events after the stop write nothing more; closing does not ask.
    SendStatus(peer, m_nSlot, MakePortStatus(2, 2, 2));
    EXPECT_EQ(ReadFile(temp), kept);
    CloseWindow(*pView);
    EXPECT_TRUE(m_prompter.FileRequests().isEmpty());
}

TEST_F(CDemonLogTest, FailedMoveKeepsTheTemporaryFileAndTellsWhere)
{
    CTestPeer peer;
    CSendaric* pView = OpenSessionWindow(peer);
    ASSERT_NE(pView, nullptr);
    RunCommand(*pView, ID_LOGGING_START);
    const QString temp = pView->TempLogPath();
    // The parent folder is missing, so the file can be neither moved nor copied there.
    m_prompter.AnswerSave(SavePath(QStringLiteral("no such folder/x.log")));
    RunCommand(*pView, ID_SAVE_LOG);
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().startsWith(QStringLiteral("The demon log could not be saved.\n")));
    EXPECT_TRUE(messages.front().endsWith(QStringLiteral("The recorded data are kept in ")
                                          + QDir::toNativeSeparators(temp) + QStringLiteral(".")))
        << messages.front().toStdString();
    EXPECT_TRUE(QFile::exists(temp));
    // Logging ends even though saving failed; the message with the path is how the user finds the
    // data again.
    EXPECT_FALSE(pView->IsLogging());
}
