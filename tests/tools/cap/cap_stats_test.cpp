// SPDX-License-Identifier: GPL-3.0-or-later
// tavimoor-cap stats on small captures whose figures are worked out by hand.

#include "datascope/capture_bytes.h"
#include "run_cap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Feeds small synthetic captures to the built tavimoor-cap program and checks the figures its
// stats command prints. The records of a case are turned into capture bytes, written to a
// temporary file and read by the tool in a process of its own, so argument parsing, file reading
// and formatting are tested together. The text form is compared whole, one case at a time. The
// JSON form is parsed and checked on a longer capture, where the list of slowest answers has to be
// cut off.
struct StatsCase {
    const char* szName;
    std::vector<TestRecord> records;
    const char* szText;
};

class CCapStatsTest : public ::testing::TestWithParam<StatsCase> {
protected:
    // Google Test builds a new fixture for each case, so the fixed name s.cap never meets a file
    // left by another case.
    QTemporaryDir m_dir;
};

TEST_P(CCapStatsTest, PrintsTheFiguresOfAHandComputation)
{
    const StatsCase& c = GetParam();
    const QString strPath = m_dir.filePath(QStringLiteral("s.cap"));
    ASSERT_TRUE(WriteBytesToFile(strPath, CaptureBytes(c.records)));
    // RunCap leaves the exit code at -1 when the program does not start, crashes or runs past its
    // time limit, so those failures show up in the exit code check too.
    const CapRun run = RunCap({QStringLiteral("stats"), strPath});
    EXPECT_EQ(run.nExitCode, 0) << run.err.constData();
    // The comparison is exact: a changed order of lines, rounding or spacing fails the case. Rates
    // are bytes over the span of the whole capture, so 3 bytes in 50 ms give 60.0 bytes/s.
    EXPECT_EQ(run.out.toStdString(), std::string(c.szText));
}

INSTANTIATE_TEST_SUITE_P(
    Captures, CCapStatsTest,
    ::testing::Values(
        // 12 ms from the request to the answer; the empty record answers nothing.
        StatsCase{"OneAnswer",
                  {{true, 6, 1000, "AT"}, {false, 6, 1005, ""}, {false, 6, 1012, "OK"}},
                  "records: 3\n"
                  "Tx: 1 records, 2 bytes, first 1000 ms, last 1000 ms, rate 166.7 bytes/s\n"
                  "Rx: 2 records, 2 bytes, first 1005 ms, last 1012 ms, rate 166.7 bytes/s\n"
                  "span: 12 ms\n"
                  "turnaround: 1 answers, min 12 ms, median 12 ms, p90 12 ms, p99 12 ms, max 12 ms\n"
                  "histogram:\n"
                  "  8-15 ms\t1\n"
                  "slowest answers:\n"
                  "  record 3 (Rx at 1012 ms): 12 ms\n"},
        // The clock wraps between the first request and its answer: 10, 16
        // and 5 ms; span 31 ms, 4 bytes each way.
        StatsCase{"AcrossTheWrap",
                  {{true, 6, 4294967290u, "Q1"}, {false, 6, 4, "A1"}, {true, 6, 20, "Q2"}, {false, 6, 25, "A2"}},
                  "records: 4\n"
                  "Tx: 2 records, 4 bytes, first 4294967290 ms, last 20 ms, rate 129.0 bytes/s\n"
                  "Rx: 2 records, 4 bytes, first 4 ms, last 25 ms, rate 129.0 bytes/s\n"
                  "span: 31 ms\n"
                  "turnaround: 3 answers, min 5 ms, median 10 ms, p90 16 ms, p99 16 ms, max 16 ms\n"
                  "histogram:\n"
                  "  4-7 ms\t1\n"
                  "  8-15 ms\t1\n"
                  "  16-31 ms\t1\n"
                  "slowest answers:\n"
                  "  record 3 (Tx at 20 ms): 16 ms\n"
                  "  record 2 (Rx at 4 ms): 10 ms\n"
                  "  record 4 (Rx at 25 ms): 5 ms\n"},
        StatsCase{"OneDirectionOnly",
                  {{true, 6, 100, "A"}, {true, 6, 150, "BC"}},
                  "records: 2\n"
                  "Tx: 2 records, 3 bytes, first 100 ms, last 150 ms, rate 60.0 bytes/s\n"
                  "Rx: none\n"
                  "span: 50 ms\n"
                  "turnaround: 0 answers\n"},
        StatsCase{"Empty", {}, "records: 0\nTx: none\nRx: none\nturnaround: 0 answers\n"},
        // One record: no span, so no rate.
        StatsCase{"OneRecord",
                  {{false, 6, 7, "x"}},
                  "records: 1\nTx: none\nRx: 1 records, 1 bytes, first 7 ms, last 7 ms, rate -\nspan: 0 ms\n"
                  "turnaround: 0 answers\n"}),
    [](const ::testing::TestParamInfo<StatsCase>& info) { return std::string(info.param.szName); });

TEST(CapStatsJson, HoldsTheSameFiguresAndKeepsTheTenSlowest)
{
    // Twelve request/answer pairs, answer k after k ms; requests 100 ms after
    // the answers.
    std::vector<TestRecord> records;
    // The times run 1000 Q, 1001 A, 1101 Q, 1103 A, 1203 Q and so on. A change of direction counts
    // as an answer either way, so each request after the first is itself an answer 100 ms after
    // the record before it.
    std::uint32_t dwTime = 1000;
    for (int k = 1; k <= 12; ++k) {
        records.push_back({true, 6, dwTime, "Q"});
        records.push_back({false, 6, dwTime += std::uint32_t(k), "A"});
        dwTime += 100;
    }
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("j.cap"));
    ASSERT_TRUE(WriteBytesToFile(strPath, CaptureBytes(records)));
    const CapRun run = RunCap({QStringLiteral("stats"), strPath, QStringLiteral("--json")});
    ASSERT_EQ(run.nExitCode, 0) << run.err.constData();
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(root.value(QStringLiteral("records")).toInt(), 24);
    // Each of the twelve requests carries one byte.
    EXPECT_EQ(root.value(QStringLiteral("tx")).toObject().value(QStringLiteral("bytes")).toInt(), 12);
    const QJsonObject turnaround = root.value(QStringLiteral("turnaround")).toObject();
    // 12 answers of 1..12 ms and 11 requests of 100 ms.
    EXPECT_EQ(turnaround.value(QStringLiteral("answers")).toInt(), 23);
    EXPECT_EQ(turnaround.value(QStringLiteral("min_ms")).toInt(), 1);
    // Sorted, the 23 values are 1 to 12 followed by eleven times 100, so the middle one, the 12th,
    // is 12.
    EXPECT_EQ(turnaround.value(QStringLiteral("median_ms")).toInt(), 12);
    EXPECT_EQ(turnaround.value(QStringLiteral("max_ms")).toInt(), 100);
    const QJsonArray slowest = turnaround.value(QStringLiteral("slowest")).toArray();
    // Eleven answers tie at 100 ms but ten are kept. The loop below expects the earliest ones, so
    // record 23, the last request, is the one left out.
    ASSERT_EQ(slowest.size(), 10);
    // All ten are requests of 100 ms, in arrival order: records 3, 5, ... 21.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(slowest[i].toObject().value(QStringLiteral("turnaround_ms")).toInt(), 100);
        EXPECT_EQ(slowest[i].toObject().value(QStringLiteral("record")).toInt(), 3 + 2 * i);
    }
    // The histogram is not cut to ten as the list is: its counts must add up to all 23 answers.
    int nCounted = 0;
    for (const QJsonValue& bucket : turnaround.value(QStringLiteral("histogram")).toArray())
        nCounted += bucket.toObject().value(QStringLiteral("count")).toInt();
    EXPECT_EQ(nCounted, 23);
}

TEST(CapStatsUsage, AnUnknownOptionIsAUsageError)
{
    // No x.cap is created here. The option has to be rejected as a usage error, 2, and not be
    // masked by the 1 that stands for a file that cannot be read.
    const CapRun run = RunCap({QStringLiteral("stats"), QStringLiteral("x.cap"), QStringLiteral("--csv")});
    EXPECT_EQ(run.nExitCode, 2);
}
} // namespace
