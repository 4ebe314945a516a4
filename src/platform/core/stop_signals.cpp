// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/stop_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A closed terminal (SIGHUP) ends the console as a stop does: recordings
// are saved and the instance socket goes, instead of the default death.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_pipe[2] = {-1, -1};
bool g_bStopRequested = false;

void OnStopSignal(int)
{
    const char byte = 1;
    // Nothing else is safe here; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}
} // namespace

bool StopIsRequested()
{
    return g_bStopRequested;
}

const IStopState& ProcessStopState()
{
    class CProcessStopState final : public IStopState {
    public:
        bool IsStopRequested() const override { return StopIsRequested(); }
    };
    static const CProcessStopState state;
    return state;
}

void SetStopRequested(bool bRequested)
{
    g_bStopRequested = bRequested;
}

bool CStopSignals::InstallHandlers()
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int nSignal : kStopSignals) {
        if (::sigaction(nSignal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

CStopSignals::CStopSignals(QObject* parent) : QObject(parent)
{
    if (!InstallHandlers())
        return;
    m_pNotifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_pNotifier.get(), &QSocketNotifier::activated, this, [this] {
        // The pipe is non-blocking; a few reads empty it of any burst.
        char bytes[64];
        for (int k = 0; k < 16 && ::read(g_pipe[0], bytes, sizeof bytes) > 0; ++k) {
        }
        SetStopRequested(true);
        Q_EMIT StopRequested();
    });
    m_bInstalled = true;
}

CStopSignals::~CStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int nSignal : kStopSignals)
        ::sigaction(nSignal, &action, nullptr);
}
