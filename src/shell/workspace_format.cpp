// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/workspace_format.h"

#include "devlink/wire.h"
#include "fleet/device_event_range.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Turns the list of saved windows into one JSON text and back. WorkspaceText writes an object per
// window, and ParseWorkspace reads each field with its own limits, so an entry it cannot use is
// skipped while the rest still load. The position of a word in this table is the number of its
// WorkspaceKind, in both directions. A new word therefore has to stand at its enumerator's place,
// and changing a word orphans entries already saved under it.
constexpr const char* kKinds[] = {"group", "port", "all", "events", "allports", "scope"};
// A MAC text or a 31-byte name with its NUL: nothing longer is a key.
constexpr int kMaxKeyBytes = 64;
constexpr int kMaxHeaderBytes = 4096;
constexpr int kMaxFilterChars = 256;

QString Encoded(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray Decoded(const QJsonValue& value, int nMax)
{
    // Bytes over the limit give an empty result, not a cut one, since a shortened key or header
    // would be a different value.
    const QByteArray bytes = QByteArray::fromBase64(value.toString().toLatin1());
    return bytes.size() <= nMax ? bytes : QByteArray();
}

} // namespace

QString WorkspaceText(const std::vector<WorkspaceWindow>& windows)
{
    QJsonArray list;
    for (const WorkspaceWindow& window : windows) {
        // The writer keeps the first kMaxWorkspaceWindows windows, the same limit the reader
        // applies.
        if (list.size() >= kMaxWorkspaceWindows)
            break;
        QJsonObject entry;
        entry[QStringLiteral("kind")] = QString::fromLatin1(kKinds[int(window.kind)]);
        entry[QStringLiteral("key")] = Encoded(window.key);
        entry[QStringLiteral("geometry")] = QJsonArray{window.geometry.x(), window.geometry.y(),
                                                       window.geometry.width(), window.geometry.height()};
        entry[QStringLiteral("header")] = Encoded(window.header);
        entry[QStringLiteral("filter")] = window.filter;
        entry[QStringLiteral("state")] = window.nState;
        if (window.kind == WorkspaceKind::DataScope)
            entry[QStringLiteral("port")] = window.nPort;
        list.append(entry);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

std::vector<WorkspaceWindow> ParseWorkspace(const QString& text)
{
    std::vector<WorkspaceWindow> windows;
    // Text that is not JSON, or whose top level is no array, gives an empty list here and so no
    // windows.
    const QJsonArray list = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue& value : list) {
        // Counts the windows kept so far, so skipped entries do not use up the limit.
        if (int(windows.size()) >= kMaxWorkspaceWindows)
            break;
        const QJsonObject entry = value.toObject();
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        WorkspaceWindow window;
        bool bKnown = false;
        for (int k = 0; k < int(std::size(kKinds)); ++k) {
            if (kind == QLatin1String(kKinds[k])) {
                window.kind = static_cast<WorkspaceKind>(k);
                bKnown = true;
            }
        }
        if (!bKnown)
            continue;
        window.key = Decoded(entry.value(QStringLiteral("key")), kMaxKeyBytes);
        const bool bScope = window.kind == WorkspaceKind::DataScope;
        // These kinds are found again by their key; the list windows need none and pass with an
        // empty one.
        if ((window.kind == WorkspaceKind::GroupOverview || window.kind == WorkspaceKind::PortWindow || bScope)
            && window.key.isEmpty())
            continue;
        if (bScope) {
            // A missing or non-numeric port reads as 0, which the range check below turns away.
            window.nPort = entry.value(QStringLiteral("port")).toInt();
            if (window.nPort < 1 || window.nPort > kMaxPorts)
                continue; // a DataScope watches one port
        }
        const QJsonArray rect = entry.value(QStringLiteral("geometry")).toArray();
        // With any other number of values the rectangle stays null.
        if (rect.size() == 4)
            window.geometry = QRect(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt());
        window.header = Decoded(entry.value(QStringLiteral("header")), kMaxHeaderBytes);
        window.filter = entry.value(QStringLiteral("filter")).toString().left(kMaxFilterChars);
        // The device events keep their time range there, the lists their state filter.
        const int nMaxState = window.kind == WorkspaceKind::DeviceEvents ? kEventRangeCount - 1 : 2;
        // A missing state becomes 0, and for a list a stored 7 becomes 2.
        window.nState = std::clamp(entry.value(QStringLiteral("state")).toInt(), 0, nMaxState);
        windows.push_back(window);
    }
    return windows;
}
