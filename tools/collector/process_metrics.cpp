// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_metrics.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Gathers figures about the running process from /proc and system calls and writes them as
// Prometheus text. ReadProcessSample fills a ProcessSample, and WriteProcessMetrics appends it to
// the caller's buffer together with the previous scrape's duration. The two share no state beyond
// that sample. A file that cannot be opened gives an empty array here, which leaves the figure at
// zero instead of failing the scrape.
QByteArray ReadProcFile(const char* szPath)
{
    QFile file(QString::fromLatin1(szPath));
    // /proc files report size 0: read in one go up to a bound.
    return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

// Field 22 of /proc/self/stat (clock ticks after boot) and btime of /proc/stat.
double StartTimeSeconds()
{
    const QByteArray stat = ReadProcFile("/proc/self/stat");
    // Searching from the end also copes with a name that itself contains ')'.
    const qsizetype close = stat.lastIndexOf(')'); // the command name may hold blanks
    if (close < 0)
        return 0;
    // Skips the ')' and the blank after it, so index 0 holds field 3 and field 22 lands at index
    // 19.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    constexpr int kStartTimeAfterName = 22 - 3; // fields 1 and 2 are before the ')'
    if (fields.size() <= kStartTimeAfterName)
        return 0;
    const double ticks = fields[kStartTimeAfterName].toDouble();
    for (const QByteArray& line : ReadProcFile("/proc/stat").split('\n')) {
        // Boot time plus the ticks turned into seconds: btime 1000 with 500 ticks at 100 per
        // second gives 1005.
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toDouble() + ticks / double(sysconf(_SC_CLK_TCK));
    }
    return 0;
}

// The value is appended as it stands, so the caller chooses the number format.
void AppendMetric(QByteArray& out, const char* szName, const char* szType, const char* szHelp, const QByteArray& value)
{
    out.append("# HELP ").append(szName).append(' ').append(szHelp).append('\n');
    out.append("# TYPE ").append(szName).append(' ').append(szType).append('\n');
    out.append(szName).append(' ').append(value).append('\n');
}

} // namespace

ProcessSample ReadProcessSample()
{
    ProcessSample sample;
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        // Whole seconds and microseconds are summed apart: 1.7 s user and 0.6 s system give 1 +
        // 1300000 / 1e6 = 2.3.
        sample.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    const QList<QByteArray> statm = ReadProcFile("/proc/self/statm").split(' ');
    // The second field counts resident pages, not bytes: 2500 pages of 4096 bytes make 10240000.
    if (statm.size() >= 2)
        sample.residentBytes = statm[1].toULongLong() * std::uint64_t(sysconf(_SC_PAGESIZE));
    // QDir::System is needed to count sockets and pipes, which are not regular files.
    sample.nOpenFds = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    rlimit limit{};
    // This is the soft limit, the one in force; an unlimited one is reported as the largest 64-bit
    // number.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        sample.nMaxFds = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : std::uint64_t(limit.rlim_cur);
    sample.startTimeSeconds = StartTimeSeconds();
    return sample;
}

void WriteProcessMetrics(const ProcessSample& process, double lastScrapeSeconds, QByteArray& out)
{
    // The version macro has to be a string literal, as it is joined to its neighbours at compile
    // time.
    out.append("# HELP tavimoor_build_info The collector's version, as a label; always 1.\n"
               "# TYPE tavimoor_build_info gauge\n"
               "tavimoor_build_info{version=\"" NMS_COLLECTOR_VERSION "\"} 1\n");
    AppendMetric(out, "process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.",
                 QByteArray::number(process.cpuSeconds, 'f', 3));
    AppendMetric(out, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
                 QByteArray::number(process.residentBytes));
    AppendMetric(out, "process_open_fds", "gauge", "Number of open file descriptors.",
                 QByteArray::number(process.nOpenFds));
    AppendMetric(out, "process_max_fds", "gauge", "Maximum number of open file descriptors.",
                 QByteArray::number(process.nMaxFds));
    AppendMetric(out, "process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.",
                 QByteArray::number(process.startTimeSeconds, 'f', 2));
    // Before the first timed scrape the metric is left out, so -1 is never published as a
    // duration.
    if (lastScrapeSeconds >= 0) {
        AppendMetric(out, "tavimoor_scrape_duration_seconds", "gauge",
                     "Seconds the previous /metrics answer took to sample the devices, write the page and compress it.",
                     QByteArray::number(lastScrapeSeconds, 'f', 6));
    }
}
