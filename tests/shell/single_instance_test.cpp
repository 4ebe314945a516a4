// SPDX-License-Identifier: GPL-3.0-or-later
// One console per user: the local socket, a second process, and a second
// start while the first still shows its login.

#include "res/resource_tables.h"
#include "shell/main_frame.h"
#include "shell/nms_app.h"
#include "settings/settings_keys.h"
#include "shell/single_instance.h"
#include "support/event_wait.h"
#include "support/file_bytes.h"
#include "support/scripted_prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Tests how copies of the console find each other through a local socket: one CSingleInstance
// listens on a path, and AskRunningCopyToRaise on the same path makes it emit RaiseRequested,
// which a QSignalSpy counts. Some tests use the class directly, some start NMS_CONSOLE_PROGRAM as
// a process, and others run CNmsApp in this process with StartHooks that stand in for the login
// and set the socket path. Paths from TestSocketPath lie under NMS_TEST_HOME, with a different
// name in each test so that what one leaves behind does not disturb another.
QString TestSocketPath(const char* szName)
{
    return QDir(qEnvironmentVariable("NMS_TEST_HOME")).absoluteFilePath(QString::fromLatin1(szName));
}

// A socket file whose server is gone, as a crash leaves it.
bool MakeStaleSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // sun_path is a fixed array and the name needs a closing zero, which the zeroed address
    // supplies. With the 108 bytes Linux gives it, 107 is the longest name accepted; a longer one
    // fails here instead of overrunning the array.
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bBound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // Closing a bound Unix socket does not delete its file, so the path stays behind with nobody
    // listening, and a connection to it is refused.
    if (fd >= 0)
        ::close(fd);
    return bBound;
}

TEST(SingleInstance, SocketLivesInTheRuntimeFolder)
{
    const QString path = CSingleInstance::SocketPath();
    EXPECT_TRUE(QFileInfo(path).isAbsolute());
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
}

TEST(SingleInstance, SecondCopyReachesTheFirstAndOnlyTheOwnerMayConnect)
{
    const QString path = TestSocketPath("instance");
    CSingleInstance first;
    ASSERT_TRUE(first.Listen(path));
    // Masks out the owner's bits and expects nothing to remain. On Linux, connecting to a Unix
    // socket needs write permission on its file, so these bits decide who may connect.
    EXPECT_EQ(QFileInfo(path).permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    QSignalSpy spy(&first, &CSingleInstance::RaiseRequested);
    EXPECT_TRUE(CSingleInstance::AskRunningCopyToRaise(path));
    EXPECT_TRUE(WaitUntil([&] { return spy.count() == 1; }));

    CSingleInstance second;
    // The failed Listen must leave the first copy's socket in place: the next request still has to
    // reach first, which takes the count from 1 to 2.
    EXPECT_FALSE(second.Listen(path));
    EXPECT_TRUE(CSingleInstance::AskRunningCopyToRaise(path));
    EXPECT_TRUE(WaitUntil([&] { return spy.count() == 2; }));
}

TEST(SingleInstance, NoCopyRunningAndLeftOverSocketIsReplaced)
{
    const QString path = TestSocketPath("stale");
    EXPECT_FALSE(CSingleInstance::AskRunningCopyToRaise(path));
    ASSERT_TRUE(MakeStaleSocket(path));
    ASSERT_TRUE(QFileInfo::exists(path));
    // False for a different reason than above: there the path did not exist, here the file exists
    // but no server answers.
    EXPECT_FALSE(CSingleInstance::AskRunningCopyToRaise(path));
    CSingleInstance instance;
    EXPECT_TRUE(instance.Listen(path));
    QSignalSpy spy(&instance, &CSingleInstance::RaiseRequested);
    EXPECT_TRUE(CSingleInstance::AskRunningCopyToRaise(path));
    EXPECT_TRUE(WaitUntil([&] { return spy.count() == 1; }));
}

TEST(SingleInstance, OtherTrafficOnTheSocketRaisesNothing)
{
    const QString path = TestSocketPath("noise");
    CSingleInstance instance;
    ASSERT_TRUE(instance.Listen(path));
    QSignalSpy spy(&instance, &CSingleInstance::RaiseRequested);
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("hello, console\n");
    socket.flush();
    // Waiting for the server to hang up comes first, so that the text has been dealt with when the
    // count is read. Right after the write, a count of 0 would prove nothing.
    EXPECT_TRUE(WaitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(spy.count(), 0);
}

// Idle local connections are not kept: each is dropped after its second of
// silence, beyond the bound at once, and a second copy still gets through.
TEST(SingleInstance, SilentClientsAreDroppedAndARaiseStillGetsThrough)
{
    const QString path = TestSocketPath("crowd");
    CSingleInstance instance;
    ASSERT_TRUE(instance.Listen(path));
    QSignalSpy spy(&instance, &CSingleInstance::RaiseRequested);
    // Keeps the client ends alive; destroyed sockets would disconnect by themselves, and the test
    // could not tell that the server dropped them.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 4 * CSingleInstance::kMaxClients; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(path);
    }
    EXPECT_TRUE(WaitUntil(
        [&] {
            return std::all_of(idle.begin(), idle.end(),
                               [](const auto& p) { return p->state() == QLocalSocket::UnconnectedState; });
        },
        10000));
    EXPECT_TRUE(CSingleInstance::AskRunningCopyToRaise(path));
    EXPECT_TRUE(WaitUntil([&] { return spy.count() == 1; }));
}

// Copies that start at the same moment: exactly one takes the socket and
// runs; the others raise it and end.
TEST(SingleInstance, SimultaneousStartsLeaveExactlyOneCopy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* szName : {"etc", "tmp", "run"})
        ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromLatin1(szName)));
    QFile::setPermissions(folder.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The copies share these folders with one another and nothing else. With XDG_RUNTIME_DIR
    // inside the temporary folder, they compete for a socket of their own and not for one that a
    // console or another test holds.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVIMOOR_SYSCONF_DIR"), folder.filePath(QStringLiteral("etc")));
    env.insert(QStringLiteral("TMPDIR"), folder.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("run")));
    constexpr int kCopies = 4;
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(std::make_unique<QProcess>());
        copies.back()->setProcessEnvironment(env);
    }
    // A loop of its own, after all the processes are prepared, keeps the starts close together;
    // start() does not wait for the program to come up.
    for (auto& pCopy : copies)
        pCopy->start(QStringLiteral(NMS_CONSOLE_PROGRAM), {});
    const auto running = [&] {
        // Counts a process that is still starting as running, so the wait below cannot end before
        // the copies have had their chance.
        return std::count_if(copies.begin(), copies.end(),
                             [](const auto& p) { return p->state() != QProcess::NotRunning; });
    };
    // Accepts 0 as well as 1, so the wait also ends if all the copies quit. The check for exactly
    // 1 after another half second then catches that, and a last copy that ends late.
    EXPECT_TRUE(WaitUntil([&] { return running() <= 1; }, 60000));
    // The one left keeps running.
    QTest::qWait(500);
    EXPECT_EQ(running(), 1);
    for (auto& pCopy : copies) {
        if (pCopy->state() == QProcess::NotRunning) {
            EXPECT_EQ(pCopy->exitCode(), 0) << pCopy->readAllStandardError().toStdString();
            continue;
        }
        pCopy->terminate();
        EXPECT_TRUE(pCopy->waitForFinished(15000));
    }
}

TEST(SingleInstance, SecondConsoleProcessRaisesTheFirstAndEnds)
{
    CSingleInstance first;
    // Listens on the default path, not a test one. The child process inherits this environment,
    // XDG_RUNTIME_DIR included, and so arrives at the same path; just the platform and the
    // configuration folder are changed for it.
    ASSERT_TRUE(first.Listen(CSingleInstance::SocketPath()));
    QSignalSpy spy(&first, &CSingleInstance::RaiseRequested);
    QTemporaryDir systemFolder;
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVIMOOR_SYSCONF_DIR"), systemFolder.path());
    console.setProcessEnvironment(env);
    console.start(QStringLiteral(NMS_CONSOLE_PROGRAM), {});
    ASSERT_TRUE(console.waitForStarted());
    EXPECT_TRUE(WaitUntil([&] { return console.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return spy.count() == 1; }));
}

// Something other than a socket at the path is neither a running copy nor a
// crash's leftover: the start says so, on the screen and on stderr, and
// leaves it alone.
TEST(SingleInstance, AnythingButASocketAtThePathIsReported)
{
    InitResources();
    const QString path = TestSocketPath("in-the-way");
    const QString target = TestSocketPath("in-the-way-target");
    struct Case {
        const char* name;
        std::function<bool()> make;
    };
    const Case cases[] = {
        {"regular file", [&] { return WriteFile(path, "keep"); }},
        {"link to a file", [&] { return WriteFile(target, "keep") && QFile::link(target, path); }},
        {"dangling link", [&] { return QFile::link(TestSocketPath("nowhere"), path); }},
        {"folder", [&] { return QDir().mkdir(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        CScriptedPrompter prompter;
        bool bLoginShown = false;
        CNmsApp::StartHooks hooks{[&](CPrompter&) {
                                      bLoginShown = true;
                                      return true;
                                  },
                                  {},
                                  {},
                                  path,
                                  {}};
        testing::internal::CaptureStderr();
        {
            // The block destroys the app before the captured stderr is read, so output from its
            // destructor is included.
            CNmsApp app(prompter, hooks);
            EXPECT_FALSE(app.InitInstance());
            EXPECT_EQ(app.MainFrame(), nullptr);
        }
        const QString strErr = QString::fromStdString(testing::internal::GetCapturedStderr());
        // What lies at the path does not count as a running copy, so the start gets as far as the
        // login and fails after it.
        EXPECT_TRUE(bLoginShown);
        const QStringList messages = prompter.TakeMessages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(path + QStringLiteral(" is in the way"))) << messages[0].toStdString();
        EXPECT_TRUE(strErr.contains(messages[0])) << strErr.toStdString();
        // QFileInfo::exists follows links and is false for the dangling one, so isSymLink has to
        // be asked as well.
        EXPECT_TRUE(QFileInfo(path).isSymLink() || QFileInfo::exists(path)) << "it was removed";
        // One clean-up for all four cases: remove takes a file or a link, rmdir takes the folder,
        // and the calls that do not fit simply fail. The next case needs the path free, since
        // QFile::link and mkdir do not replace what is there.
        QFile::remove(path);
        QDir().rmdir(path);
        QFile::remove(target);
    }
}

TEST(SingleInstance, SecondStartDuringTheFirstsLoginShowsASecondLogin)
{
    InitResources();
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    WriteSettingNumber(Setting::ListeningPort, probe.serverPort());
    probe.close();
    CScriptedPrompter prompter;
    const QString path = TestSocketPath("login");
    bool bSecondLoginShown = false;
    // Starts as true so that the check for false passes just when the nested start has really run
    // and been turned down.
    bool bSecondStarted = true;

    CNmsApp::StartHooks secondHooks{[&](CPrompter&) {
                                        bSecondLoginShown = true;
                                        return false;
                                    },
                                    {},
                                    {},
                                    path,
                                    {}};
    CNmsApp::StartHooks firstHooks{[&](CPrompter&) {
                                       // While this login is open a second copy starts.
                                       CNmsApp second(prompter, secondHooks);
                                       // Runs inside first.InitInstance(), before that copy
                                       // answers on the path. The second start therefore finds
                                       // nobody to raise and shows its own login; that login
                                       // returns false, and so does this call. The first copy then
                                       // carries on with its own login accepted.
                                       bSecondStarted = second.InitInstance();
                                       return true;
                                   },
                                   {},
                                   {},
                                   path,
                                   {}};
    CNmsApp first(prompter, firstHooks);
    ASSERT_TRUE(first.InitInstance());
    EXPECT_TRUE(bSecondLoginShown);
    EXPECT_FALSE(bSecondStarted);
    ASSERT_NE(first.MainFrame(), nullptr);
    EXPECT_TRUE(first.MainFrame()->isVisible());

    // Once the first copy runs, a third start raises it without a login.
    bool bThirdLoginShown = false;
    CNmsApp::StartHooks thirdHooks{[&](CPrompter&) {
                                       // This login would be accepted if it were shown, so the
                                       // false from third.InitInstance() comes from finding the
                                       // running copy and not from a refused login.
                                       bThirdLoginShown = true;
                                       return true;
                                   },
                                   {},
                                   {},
                                   path,
                                   {}};
    // Minimised first so that the raise leaves something to see: the frame must come back from
    // this state.
    first.MainFrame()->showMinimized();
    CNmsApp third(prompter, thirdHooks);
    EXPECT_FALSE(third.InitInstance());
    EXPECT_FALSE(bThirdLoginShown);
    EXPECT_TRUE(WaitUntil([&] { return !first.MainFrame()->isMinimized(); }));
}

} // namespace
