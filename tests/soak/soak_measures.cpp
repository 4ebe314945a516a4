// SPDX-License-Identifier: GPL-3.0-or-later
#include "soak/soak_measures.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB,
// which would read as growth; a small one keeps the resident figure about
// the program's own memory. Without the sanitizer nothing calls this.
extern "C" const char* __asan_default_options()
{
    // Reads the process's own memory, descriptors and CPU time from the system and turns a series
    // of memory samples into growth figures. A test runs its events with RunEventsFor, calls
    // Sample at intervals, and then judges the trend by percentage or slope. Both leave out the
    // warm-up, whose length WarmEnd derives afresh from the number of samples taken so far.
    return "quarantine_size_mb=1:thread_local_quarantine_size_kb=64";
}

int SoakSeconds(int nShortDefault)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("NMS_SOAK_SECONDS", &ok);
    // An unset, non-numeric, zero or negative value falls back to the default.
    return ok && n > 0 ? n : nShortDefault;
}

long ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second number in statm is the resident size in pages; the first is read only to get
        // past it. A file that cannot be opened or parsed gives 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // With 4096-byte pages the factor is 4, so 500 pages give 2000 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenFdCount()
{
    // The listing itself opens one descriptor while it runs.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()) - 1;
}

double ThreadCpuSeconds()
{
    rusage usage{};
    // RUSAGE_THREAD leaves out the other threads, so peers running on theirs do not add to the
    // figure.
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void CResidentTrend::Sample()
{
    m_samples.push_back(ResidentKiB());
}

int CResidentTrend::WarmEnd() const
{
    // Ten samples give 10 / 4 = 2, so samples 0 and 1 are warm-up; up to seven samples give 1. The
    // result is 1 even with no samples, so callers check for that themselves.
    return std::max(1, int(m_samples.size()) / 4);
}

long CResidentTrend::WarmKiB() const
{
    return m_samples.empty() ? 0 : m_samples[std::size_t(WarmEnd() - 1)];
}

long CResidentTrend::LastKiB() const
{
    return m_samples.empty() ? 0 : m_samples.back();
}

long CResidentTrend::MaxKiB() const
{
    return m_samples.empty() ? 0 : *std::max_element(m_samples.begin(), m_samples.end());
}

double CResidentTrend::GrowthAfterWarmUpPercent() const
{
    const std::size_t warmEnd = std::size_t(WarmEnd());
    // Without a later sample or a positive base there is nothing to compare, and the result is 0.
    // For samples 1000, 1100, 1050 and 1040 the base is 1000 and the highest later one 1100, which
    // gives 10 percent.
    if (m_samples.size() <= warmEnd || WarmKiB() <= 0)
        return 0;
    const long later = *std::max_element(m_samples.begin() + std::ptrdiff_t(warmEnd), m_samples.end());
    return 100.0 * double(later - WarmKiB()) / double(WarmKiB());
}

double CResidentTrend::SlopeKiBPerSample() const
{
    const std::size_t from = std::size_t(WarmEnd());
    // With no samples, from is 1 and a plain subtraction would wrap round to a huge unsigned
    // count.
    const std::size_t n = m_samples.size() > from ? m_samples.size() - from : 0;
    if (n < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = double(k), y = double(m_samples[from + k]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    // Later samples 100, 102, 104 give sx = 3, sy = 306, sxx = 5, sxy = 310, so d = 6 and the
    // slope is (930 - 918) / 6 = 2.
    const double d = double(n) * sxx - sx * sx;
    return d != 0 ? (double(n) * sxy - sx * sy) / d : 0;
}

QString CResidentTrend::Line() const
{
    return QStringLiteral("rss_kib warm=%1 last=%2 max=%3 growth_pct=%4 slope_kib_per_sample=%5 samples=%6")
        .arg(WarmKiB())
        .arg(LastKiB())
        .arg(MaxKiB())
        .arg(GrowthAfterWarmUpPercent(), 0, 'f', 1)
        .arg(SlopeKiBPerSample(), 0, 'f', 1)
        .arg(Count());
}

void PrintFigures(const QString& strCase, const QString& strFigures)
{
    std::printf("[soak] %s: %s\n", qPrintable(strCase), qPrintable(strFigures));
    // Stdout may be fully buffered when it goes to a file; flushing keeps the line even if the
    // process dies later.
    std::fflush(stdout);
}
