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
} // namespace

QString CaptureMarkersPath(const QString& strCapturePath)
{
    return strCapturePath + QStringLiteral(".markers");
}

std::optional<QDateTime> ParseIsoMoment(const QString& strText)
{
    const QString strTrimmed = strText.trimmed();
    // A moment without its zone would mean a different time on each machine.
    const bool bHasZone = strTrimmed.endsWith(QLatin1Char('Z')) ||
                          (strTrimmed.size() > 6 && (strTrimmed.at(strTrimmed.size() - 6) == QLatin1Char('+') ||
                                                     strTrimmed.at(strTrimmed.size() - 6) == QLatin1Char('-')));
    if (!bHasZone)
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(strTrimmed, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toUTC();
}

QByteArray CaptureMarkersText(const CaptureMarkers& markers)
{
    QByteArray text = "# TavimoorNMS capture markers\n";
    if (markers.start)
        text += QByteArray(kStartKey) + '\t' + markers.start->toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
    return text;
}

CaptureMarkers ParseCaptureMarkers(const QByteArray& text)
{
    CaptureMarkers markers;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith('#'))
            continue;
        const qsizetype nTab = line.indexOf('\t');
        if (nTab < 0)
            continue;
        if (line.left(nTab) == kStartKey)
            markers.start = ParseIsoMoment(QString::fromLatin1(line.mid(nTab + 1)));
    }
    return markers;
}

bool WriteCaptureMarkers(const QString& strCapturePath, const CaptureMarkers& markers, QString* pError)
{
    QSaveFile file(CaptureMarkersPath(strCapturePath));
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
    return ParseCaptureMarkers(file.read(kMaxMarkersSize));
}
