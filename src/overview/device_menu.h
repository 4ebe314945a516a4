// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The context menu of the device lists and the group tree: what applies to
// the selected devices, each item naming how many it reaches.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class CDeviceActions;
class QMenu;

// copyText gives the selection as text for the clipboard.
void FillDeviceMenu(QMenu& menu, CDeviceActions& actions, const QList<QByteArray>& macs,
                    const std::function<QString()>& copyText);
