// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_markers.h"

#include "platform/core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
// A markers file is a few lines; anything much larger is not one.
constexpr qint64 kMaxMarkersSize = 1 << 20;
constexpr char kStartKey[] = "start";
constexpr char kMarkerKey[] = "marker";
// More markers than anyone sets by hand are not read.
constexpr std::size_t kMaxMarkers = 100000;

// Keeps a note on one line and in one field: a raw tab would end the field and a raw line feed the
// line. Carriage returns are dropped. Working on single bytes is sound because UTF-8 uses none of
// these values inside a multi-byte character.
QByteArray EscapedNote(const QString& strNote)
{
    QByteArray out;
    for (char c : strNote.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Undoes EscapedNote() in one pass from left to right, so an escaped backslash followed by "t"
// comes back as a backslash and a "t", not as a tab.
QString NoteOf(const QByteArray& escaped)
{
    QByteArray out;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (escaped[i] != '\\' || i + 1 == escaped.size()) {
            out += escaped[i];
            continue;
        }
        const char c = escaped[++i];
        // Any other escaped character stands for itself, which also covers the doubled backslash.
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    }
    return QString::fromUtf8(out);
}

// Takes the value after the key's tab: "120\t5000\tnote" gives position 120, time 5000 and the
// note. The note is optional, and fields after it are ignored.
std::optional<ScopeMarker> ParseMarker(const QByteArray& value)
{
    const QList<QByteArray> fields = value.split('\t');
    if (fields.size() < 2)
        return std::nullopt;
    bool bPosition = false;
    bool bTime = false;
    ScopeMarker marker;
    marker.nPosition = fields[0].toInt(&bPosition);
    marker.dwTime = fields[1].toUInt(&bTime);
    if (!bPosition || !bTime || marker.nPosition < 0)
        return std::nullopt;
    marker.strNote = fields.size() > 2 ? NoteOf(fields[2]) : QString();
    return marker;
}
} // namespace

QString CaptureMarkersPath(const QString& strCapturePath)
{
    return strCapturePath + QStringLiteral(".markers");
}

std::optional<QDateTime> ParseIsoMoment(const QString& strText)
{
    // Trimming also removes the carriage return that a file with CRLF line ends leaves on the
    // value.
    const QString strTrimmed = strText.trimmed();
    // A moment without its zone would mean a different time on each machine.
    const bool bHasZone = strTrimmed.endsWith(QLatin1Char('Z'))
                          || (strTrimmed.size() > 6
                              && (strTrimmed.at(strTrimmed.size() - 6) == QLatin1Char('+')
                                  || strTrimmed.at(strTrimmed.size() - 6) == QLatin1Char('-')));
    if (!bHasZone)
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(strTrimmed, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    // The offset is folded in here: 10:05:00.250+01:00 becomes 09:05:00.250 UTC.
    return moment.toUTC();
}

QByteArray CaptureMarkersText(const CaptureMarkers& markers)
{
    QByteArray text = "# TavimoorNMS capture markers\n";
    if (markers.start)
        text += QByteArray(kStartKey) + '\t' + markers.start->toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
    for (const ScopeMarker& marker : markers.marks)
        text += QByteArray(kMarkerKey) + '\t' + QByteArray::number(marker.nPosition) + '\t'
                + QByteArray::number(marker.dwTime) + '\t' + EscapedNote(marker.strNote) + '\n';
    return text;
}

// Reads back what CaptureMarkersText() writes, and lines may come in any order. A marker line that
// does not parse is dropped alone, and the others still count.
CaptureMarkers ParseCaptureMarkers(const QByteArray& text)
{
    CaptureMarkers markers;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith('#'))
            continue;
        const qsizetype nTab = line.indexOf('\t');
        if (nTab < 0)
            continue;
        const QByteArray key = line.left(nTab);
        if (key == kStartKey) {
            // A later start line replaces an earlier one, and one that does not parse leaves the
            // start empty.
            markers.start = ParseIsoMoment(QString::fromLatin1(line.mid(nTab + 1)));
        } else if (key == kMarkerKey && markers.marks.size() < kMaxMarkers) {
            if (std::optional<ScopeMarker> marker = ParseMarker(line.mid(nTab + 1)))
                markers.marks.push_back(*marker);
        }
    }
    return markers;
}

bool WriteCaptureMarkers(const QString& strCapturePath, const CaptureMarkers& markers, QString* pError)
{
    QSaveFile file(CaptureMarkersPath(strCapturePath));
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failure at
    // any of the three steps leaves an earlier markers file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(CaptureMarkersText(markers)) < 0 || !file.commit()) {
        if (pError)
            *pError = QStringLiteral("Cannot write %1: %2")
                          .arg(QDir::toNativeSeparators(CaptureMarkersPath(strCapturePath)), file.errorString());
        return false;
    }
    return true;
}

CaptureMarkers ReadCaptureMarkers(const QString& strCapturePath)
{
    const QString strPath = CaptureMarkersPath(strCapturePath);
    if (!QFile::exists(strPath))
        return {};
    QFile file;
    if (!OpenRegularFileForReading(file, strPath, nullptr) || file.size() > kMaxMarkersSize)
        return {};
    // The read has its own bound, so a file that grows after the size test still cannot bring in
    // more than the limit.
    return ParseCaptureMarkers(file.read(kMaxMarkersSize));
}
