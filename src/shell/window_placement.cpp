// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window_placement.h"

#include "platform/core/profile.h"

#include <QMainWindow>

namespace {
const QString kSection = QStringLiteral("Window");
const QString kGeometry = QStringLiteral("Main Geometry");
const QString kState = QStringLiteral("Main State");

QByteArray Stored(const QString& strEntry)
{
    // The profile holds text while Qt gives binary data, so the values are kept as Base64. A
    // missing entry comes out as an empty array, which the callers skip.
    return QByteArray::fromBase64(GetProfileString(kSection, strEntry, QString()).toLatin1());
}
} // namespace

// Call it once the toolbars and dock windows exist: restoreState finds them by object name. The
// geometry goes first, so that the bars are laid out in a window of the right size.
void RestoreWindowPlacement(QMainWindow& window)
{
    // Qt checks what it reads; a damaged value is ignored.
    const QByteArray geometry = Stored(kGeometry);
    if (!geometry.isEmpty())
        window.restoreGeometry(geometry);
    const QByteArray state = Stored(kState);
    if (!state.isEmpty())
        window.restoreState(state);
}

void SaveWindowPlacement(const QMainWindow& window)
{
    WriteProfileString(kSection, kGeometry, QString::fromLatin1(window.saveGeometry().toBase64()));
    WriteProfileString(kSection, kState, QString::fromLatin1(window.saveState().toBase64()));
}
