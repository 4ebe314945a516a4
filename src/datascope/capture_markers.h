// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What is kept beside a capture NAME.cap in NAME.cap.markers, a small text
// file (the capture format itself stays as it is): lines of a key, a tab and
// a value; "#" starts a comment. "marker" lines hold the user's markers,
// "start" holds the wall-clock time of the
// capture's first record (ISO 8601, UTC), which the device's millisecond
// stamps do not carry. Unknown lines are passed over.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A place the user marked: its first position, the device time of the
// record there, and a note ("marker" lines: position, time, note with tab,
// line feed and backslash written as \t, \n and \\).
struct ScopeMarker {
    int nPosition = 0;
    std::uint32_t dwTime = 0;
    QString strNote;
};

struct CaptureMarkers {
    std::optional<QDateTime> start; // UTC
    std::vector<ScopeMarker> marks;
};

QString CaptureMarkersPath(const QString& strCapturePath);
// The file's text; parsing never fails: what cannot be read is left out.
QByteArray CaptureMarkersText(const CaptureMarkers& markers);
CaptureMarkers ParseCaptureMarkers(const QByteArray& text);
// Beside the capture; false with the reason when it cannot be written.
bool WriteCaptureMarkers(const QString& strCapturePath, const CaptureMarkers& markers, QString* pError);
// Empty markers when there is no such file (or it is no regular file, or too large).
CaptureMarkers ReadCaptureMarkers(const QString& strCapturePath);
// "2004-01-03T09:05:00Z", "2004-01-03T10:05:00.250+01:00": a moment with its
// zone; nullopt for anything else.
std::optional<QDateTime> ParseIsoMoment(const QString& strText);
