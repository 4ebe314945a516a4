// SPDX-License-Identifier: GPL-3.0-or-later
#include "state_path.h"

#include <QDir>

namespace {

// Picks the registry file's folder from the environment, where an unset, empty or relative value
// falls through to the next choice.
QString AbsoluteOrEmpty(const QString& folder)
{
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) ? folder : QString();
}

} // namespace

QString DefaultRegistryPath(const QProcessEnvironment& env)
{
    // The variable may list several folders separated by colons; "/a:/b" gives "/a". If the first
    // is relative, the later ones are not tried.
    QString folder = AbsoluteOrEmpty(env.value(QStringLiteral("STATE_DIRECTORY")).section(QLatin1Char(':'), 0, 0));
    if (folder.isEmpty()) {
        const QString xdg = AbsoluteOrEmpty(env.value(QStringLiteral("XDG_STATE_HOME")));
        const QString home = AbsoluteOrEmpty(env.value(QStringLiteral("HOME")));
        if (!xdg.isEmpty())
            folder = xdg + QStringLiteral("/tavimoor");
        else if (!home.isEmpty())
            folder = home + QStringLiteral("/.local/state/tavimoor");
        else
            folder = QDir::homePath() + QStringLiteral("/.local/state/tavimoor");
    }
    return QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(kRegistryFileName));
}
