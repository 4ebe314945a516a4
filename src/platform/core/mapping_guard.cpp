// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/mapping_guard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// One guarded range. A place is claimed (kClaiming) while its owner fills
// it; the handler looks only at places in use.
enum : int { kFree = 0, kClaiming = 1, kInUse = 2 };

struct GuardedRange {
    std::atomic<int> nState{kFree};
    std::atomic<std::uintptr_t> nStart{0};
    std::atomic<std::uintptr_t> nEnd{0};
    // Address of the lowest page that was replaced; end while none was.
    std::atomic<std::uintptr_t> nFirstDamaged{0};
};

GuardedRange g_ranges[CMappingGuard::kMaxGuarded];
struct sigaction g_previous;
std::uintptr_t g_nPage = 0;

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the SIGBUS handler needs lock-free atomics");

// Zero pages over the range from the faulting page on: the file has nothing
// behind any of them any more. True when the fault was in a guarded range.
bool ReplaceMissingPages(std::uintptr_t nAddress)
{
    for (GuardedRange& range : g_ranges) {
        if (range.nState.load(std::memory_order_acquire) != kInUse)
            continue;
        const std::uintptr_t nStart = range.nStart.load(std::memory_order_relaxed);
        const std::uintptr_t nEnd = range.nEnd.load(std::memory_order_relaxed);
        if (nAddress < nStart || nAddress >= nEnd)
            continue;
        const std::uintptr_t nFirst = nAddress & ~(g_nPage - 1);
        const std::uintptr_t nLast = (nEnd + g_nPage - 1) & ~(g_nPage - 1);
        if (::mmap(reinterpret_cast<void*>(nFirst), nLast - nFirst, PROT_READ, MAP_FIXED | MAP_ANONYMOUS | MAP_PRIVATE,
                   -1, 0)
            == MAP_FAILED)
            return false;
        std::uintptr_t nSeen = range.nFirstDamaged.load(std::memory_order_relaxed);
        while (nFirst < nSeen && !range.nFirstDamaged.compare_exchange_weak(nSeen, nFirst, std::memory_order_release)) {
        }
        return true;
    }
    return false;
}

void PassOn(int nSignal, siginfo_t* pInfo, void* pContext)
{
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(nSignal, pInfo, pContext);
            return;
        }
    } else if (g_previous.sa_handler == SIG_IGN) {
        // A fault cannot be ignored: it would only come again.
        if (pInfo->si_code <= 0)
            return;
    } else if (g_previous.sa_handler != SIG_DFL) {
        g_previous.sa_handler(nSignal);
        return;
    }
    // The default action: end the process with this signal once the handler
    // returns (the signal stays blocked until then).
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(nSignal, &byDefault, nullptr);
    ::raise(nSignal);
}

void OnBusError(int nSignal, siginfo_t* pInfo, void* pContext)
{
    const int nErrno = errno;
    // Only a fault the kernel raised names an address (si_code > 0).
    const bool bMine = pInfo && pInfo->si_code > 0
                       && ReplaceMissingPages(reinterpret_cast<std::uintptr_t>(pInfo->si_addr));
    if (!bMine)
        PassOn(nSignal, pInfo, pContext);
    errno = nErrno;
}

void InstallOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_nPage = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

} // namespace

bool CMappingGuard::Guard(const void* pStart, std::size_t nLength)
{
    Release();
    InstallOnce();
    const auto nStart = reinterpret_cast<std::uintptr_t>(pStart);
    for (int i = 0; i < kMaxGuarded; ++i) {
        GuardedRange& range = g_ranges[i];
        int nFree = kFree;
        if (!range.nState.compare_exchange_strong(nFree, kClaiming, std::memory_order_acquire))
            continue;
        range.nStart.store(nStart, std::memory_order_relaxed);
        range.nEnd.store(nStart + nLength, std::memory_order_relaxed);
        range.nFirstDamaged.store(nStart + nLength, std::memory_order_relaxed);
        range.nState.store(kInUse, std::memory_order_release);
        m_nSlot = i;
        return true;
    }
    return false;
}

void CMappingGuard::Release()
{
    if (m_nSlot < 0)
        return;
    g_ranges[m_nSlot].nState.store(kFree, std::memory_order_release);
    m_nSlot = -1;
}

bool CMappingGuard::IsDamaged() const
{
    if (m_nSlot < 0)
        return false;
    const GuardedRange& range = g_ranges[m_nSlot];
    return range.nFirstDamaged.load(std::memory_order_acquire) < range.nEnd.load(std::memory_order_relaxed);
}

std::size_t CMappingGuard::FirstDamagedOffset() const
{
    if (m_nSlot < 0)
        return 0;
    const GuardedRange& range = g_ranges[m_nSlot];
    return std::size_t(range.nFirstDamaged.load(std::memory_order_acquire)
                       - range.nStart.load(std::memory_order_relaxed));
}
