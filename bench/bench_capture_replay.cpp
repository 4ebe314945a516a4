// SPDX-License-Identifier: GPL-3.0-or-later
// A large capture (23.4 million one-byte records, about 210 MB) opened the
// three ways a user opens it: a DataScope replay window, tavimoor-cap view
// and tavimoor-cap stats. Each runs in a process of its own, so its peak
// resident memory (from wait4) is its own; the figures are that peak against
// the file's size, and the wall time from start to exit.
//
// The window is this program run again with --replay-window FILE: a real
// DataScope view on the offscreen platform, filled by the console's replay.

#include "datascope/capture_format.h"
#include "datascope/capture_reader.h"
#include "datascope/data_scope_view.h"
#include "devlink/wire.h"
#include "platform/core/stop_signals.h"
#include "support/quiet_prompter.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {
constexpr std::int64_t kRecords = 23400000;

// Alternating one-byte Tx and Rx records 1 ms apart, as a busy polling line.
bool WriteLargeCapture(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    chunk.reserve(9 << 16);
    file.write(kCaptureHeader, kCaptureHeaderSize);
    for (std::int64_t i = 0; i < kRecords; ++i) {
        std::uint8_t record[kScopeHeadSize + 1];
        EncodeScopeHead({std::uint8_t(i % 2 == 0), 11, 1, std::uint32_t(i)}, record);
        record[kScopeHeadSize] = std::uint8_t('A' + i % 26);
        chunk.append(reinterpret_cast<const char*>(record), sizeof record);
        if (chunk.size() >= (9 << 16)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    std::uint8_t trailer[kCaptureTrailerSize];
    WriteLE32(trailer, std::uint32_t(kRecords / 2));
    file.write(reinterpret_cast<const char*>(trailer), kCaptureTrailerSize);
    return file.error() == QFileDevice::NoError;
}

struct ChildRun {
    bool bOk = false;
    double dSeconds = 0;
    double dPeakMb = 0;
};

// Runs a program with its output thrown away; its peak resident size.
ChildRun RunChild(const QStringList& args)
{
    std::vector<QByteArray> bytes;
    for (const QString& arg : args)
        bytes.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ChildRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int nStatus = 0;
        rusage usage{};
        if (wait4(pid, &nStatus, 0, &usage) == pid) {
            run.bOk = WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
            run.dPeakMb = double(usage.ru_maxrss) / 1024.0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    run.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

QString g_strSelf;

class CLargeCapture {
public:
    static CLargeCapture& Get()
    {
        static CLargeCapture capture;
        return capture;
    }
    QString Path() const { return m_dir.filePath(QStringLiteral("large.cap")); }
    bool IsReady() const { return m_bReady; }
    double FileMb() const { return double(QFile(Path()).size()) / (1024.0 * 1024.0); }

private:
    CLargeCapture() { m_bReady = m_dir.isValid() && WriteLargeCapture(Path()); }
    QTemporaryDir m_dir;
    bool m_bReady = false;
};

void Report(benchmark::State& state, const QStringList& args)
{
    CLargeCapture& capture = CLargeCapture::Get();
    if (!capture.IsReady()) {
        state.SkipWithError("cannot write the capture");
        return;
    }
    for (auto _ : state) {
        const ChildRun run = RunChild(args);
        if (!run.bOk) {
            state.SkipWithError("the program failed");
            return;
        }
        state.counters["file_mb"] = capture.FileMb();
        state.counters["peak_rss_mb"] = run.dPeakMb;
        state.counters["peak_per_file_size"] = run.dPeakMb / capture.FileMb();
        state.counters["seconds"] = run.dSeconds;
    }
}

void BM_ReplayWindow(benchmark::State& state)
{
    Report(state, {g_strSelf, QStringLiteral("--replay-window"), CLargeCapture::Get().Path()});
}
BENCHMARK(BM_ReplayWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CapToolView(benchmark::State& state)
{
    Report(state, {QStringLiteral(NMS_CAP_TOOL), QStringLiteral("view"), CLargeCapture::Get().Path()});
}
BENCHMARK(BM_CapToolView)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CapToolStats(benchmark::State& state)
{
    Report(state, {QStringLiteral(NMS_CAP_TOOL), QStringLiteral("stats"), CLargeCapture::Get().Path()});
}
BENCHMARK(BM_CapToolStats)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The replay window's process: open, replay, show once, exit.
int RunReplayWindow(const char* szPath)
{
    CaptureContents contents;
    QString strError;
    if (!ReadCaptureFile(QString::fromLocal8Bit(szPath), contents, &strError)) {
        std::fprintf(stderr, "%s\n", qPrintable(strError));
        return 1;
    }
    CQuietPrompter prompter;
    CDataScopeView view(prompter, ProcessStopState(), ScopeOptions{});
    view.resize(1000, 700);
    view.show();
    if (!view.ReplayCapture(contents, &strError)) {
        std::fprintf(stderr, "%s\n", qPrintable(strError));
        return 1;
    }
    QApplication::processEvents();
    return view.Timeline().Count() > 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--replay-window")
        return RunReplayWindow(argv[2]);
    g_strSelf = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
