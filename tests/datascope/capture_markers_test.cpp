// SPDX-License-Identifier: GPL-3.0-or-later
// The markers file beside a capture, and pcapng stamped with its start.

#include "capture_bytes.h"

#include "datascope/capture_markers.h"
#include "datascope/capture_reader.h"
#include "datascope/pcapng_export.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstring>

namespace {
// Checks how a capture's start and marks survive as text beside it, and how that start moves the
// packet stamps of a pcapng export. Moments are parsed from ISO text, markers go through a file or
// through CaptureMarkersText and ParseCaptureMarkers, and exported bytes are walked block by block
// to collect their stamps. A parsed start is optional throughout: text that gives no usable moment
// leaves it empty.
TEST(CaptureMarkers, MomentsNeedTheirZone)
{
    const struct {
        const char* szText;
        qint64 nMsSinceEpoch; // -1: refused
    } cases[] = {
        {"2004-01-03T09:05:00Z", 1073120700000},
        {"2004-01-03T10:05:00.250+01:00", 1073120700250},
        {"2004-01-03T09:05:00", -1},
        {"yesterday", -1},
        {"", -1},
        {"2004-13-03T09:05:00Z", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szText);
        const std::optional<QDateTime> moment = ParseIsoMoment(QString::fromLatin1(c.szText));
        // The sentinel works because the moments expected here lie after 1970. The case with
        // +01:00 is 09:05:00.250 in UTC, hence 250 ms more than the first.
        ASSERT_EQ(moment.has_value(), c.nMsSinceEpoch >= 0);
        if (moment) {
            EXPECT_EQ(moment->toMSecsSinceEpoch(), c.nMsSinceEpoch);
        }
    }
}

TEST(CaptureMarkers, TheFileKeepsTheStartAndPassesOverWhatItDoesNotKnow)
{
    QTemporaryDir dir;
    const QString strCapture = dir.filePath(QStringLiteral("p0401030905.cap"));
    EXPECT_FALSE(ReadCaptureMarkers(strCapture).start) << "no file, no start";
    CaptureMarkers markers;
    markers.start = QDateTime::fromMSecsSinceEpoch(1073120700250, Qt::UTC);
    QString strError;
    ASSERT_TRUE(WriteCaptureMarkers(strCapture, markers, &strError)) << strError.toStdString();
    EXPECT_EQ(CaptureMarkersPath(strCapture), strCapture + QStringLiteral(".markers"));
    ASSERT_TRUE(ReadCaptureMarkers(strCapture).start);
    EXPECT_EQ(*ReadCaptureMarkers(strCapture).start, *markers.start);

    // The key must be exactly "start": "# start" is a different key, and the line of invalid UTF-8
    // is passed over too.
    EXPECT_FALSE(ParseCaptureMarkers("# start\t2004-01-03T09:05:00Z\nother\tvalue\n\xff\xfe\n").start);
    // The last line counts even without a line end.
    EXPECT_EQ(ParseCaptureMarkers("note\tx\nstart\t2004-01-03T09:05:00Z").start->toMSecsSinceEpoch(), 1073120700000);
    EXPECT_FALSE(ParseCaptureMarkers("start\tnot a time\n").start);
    // The folder "missing" was not created, so the write fails, and the error has to name the
    // markers file rather than the capture.
    EXPECT_FALSE(WriteCaptureMarkers(dir.filePath(QStringLiteral("missing/a.cap")), markers, &strError));
    EXPECT_TRUE(strError.contains(QLatin1String("a.cap.markers"))) << strError.toStdString();
}

TEST(CaptureMarkers, MarkersKeepTheirNotesWhateverTheyHold)
{
    CaptureMarkers markers;
    // Tab and line break also separate fields and lines in the text, so notes holding them come
    // back whole only if they are escaped, and the backslash with them. 4294967295 is the largest
    // 32-bit time.
    markers.marks = {{12, 1000, QStringLiteral("first answer")},
                     {40, 4294967295u, QStringLiteral("tab\there, line\nbreak, back\\slash, Gr\u00fc\u00dfe")},
                     {41, 7, QString()}};
    const CaptureMarkers read = ParseCaptureMarkers(CaptureMarkersText(markers));
    ASSERT_EQ(read.marks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.marks[i].nPosition, markers.marks[i].nPosition);
        EXPECT_EQ(read.marks[i].dwTime, markers.marks[i].dwTime);
        EXPECT_EQ(read.marks[i].strNote, markers.marks[i].strNote);
    }
    // Three marks and one further line; a raw line break in the second note would make it five.
    EXPECT_EQ(CaptureMarkersText(markers).count('\n'), 4) << "one line each";
    // Lines that are no markers are passed over.
    EXPECT_TRUE(ParseCaptureMarkers("marker\tx\t1\nmarker\t-1\t5\nmarker\t3\nmarker\t3\t99999999999\n").marks.empty());
}

// The millisecond stamps of the Enhanced Packet Blocks, in order.
std::vector<std::uint64_t> PacketStamps(const QByteArray& pcapng)
{
    std::vector<std::uint64_t> stamps;
    // 12 bytes is the smallest pcapng block: type, length, and the length repeated at its end.
    for (qsizetype n = 0; n + 12 <= pcapng.size();) {
        std::uint32_t dwType = 0;
        std::uint32_t dwLength = 0;
        std::memcpy(&dwType, pcapng.constData() + n, 4);
        std::memcpy(&dwLength, pcapng.constData() + n + 4, 4);
        // A length of 0 would keep n in place and loop forever.
        if (dwLength < 12)
            break;
        // The stamp's high half sits 12 bytes into the block and its low half at 16, after type,
        // length and interface number. For 1073120700000 the halves are 249 and 3673843296.
        if (dwType == 6 && n + 20 <= pcapng.size()) {
            std::uint32_t dwHigh = 0;
            std::uint32_t dwLow = 0;
            std::memcpy(&dwHigh, pcapng.constData() + n + 12, 4);
            std::memcpy(&dwLow, pcapng.constData() + n + 16, 4);
            stamps.push_back((std::uint64_t(dwHigh) << 32) | dwLow);
        }
        n += dwLength;
    }
    return stamps;
}

TEST(PcapngStart, PacketsAreStampedWithTheStartPlusTheDeviceOffsets)
{
    // Across the device clock's wrap, then one step back by 2 ms.
    CaptureContents contents;
    ASSERT_TRUE(ParseCapture(CaptureBytes({{true, 6, 4294967290u, "Q"}, {false, 6, 4, "A"}, {true, 6, 2, "B"}}),
                             contents, nullptr));
    // Without a start the device times go out as they are.
    EXPECT_EQ(PacketStamps(PcapngFromCapture(contents)), (std::vector<std::uint64_t>{4294967290u, 4, 2}));
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1073120700000, Qt::UTC);
    // The first record falls on the start itself. From 4294967290 to 4 is 10 ms across the wrap,
    // and the step back to 2 gives 8, so the offset has to be able to shrink.
    EXPECT_EQ(PacketStamps(PcapngFromCapture(contents, start)),
              (std::vector<std::uint64_t>{1073120700000, 1073120700010, 1073120700008}));
}
} // namespace
