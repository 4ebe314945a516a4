// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the collector keeps its device registry: the first folder of
// $STATE_DIRECTORY (systemd's StateDirectory=), else $XDG_STATE_HOME/tavimoor,
// else ~/.local/state/tavimoor. Relative folders in these variables are
// ignored, as the XDG rules say.

#include <QProcessEnvironment>
#include <QString>

inline constexpr char kRegistryFileName[] = "devices.sqlite";

QString DefaultRegistryPath(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
