// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/device_menu.h"

#include "overview/device_actions.h"
#include "platform/ui/menu_item.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>

namespace {

// Fills the context menu for one selection. The counts are taken once, while the menu is built,
// and decide both the labels and which items are enabled; the work itself is left to
// CDeviceActions, which looks the devices up again when an item is chosen.
QString Many(const char* szText, int n)
{
    // The number appears from two devices up: "&Telnet" stays as it is for 0 or 1 and becomes
    // "&Telnet (3 devices)" for 3.
    return n > 1 ? QStringLiteral("%1 (%2 devices)").arg(QLatin1String(szText)).arg(n) : QLatin1String(szText);
}

} // namespace

void FillDeviceMenu(QMenu& menu, CDeviceActions& actions, const QList<QByteArray>& macs,
                    const std::function<QString()>& copyText)
{
    const int nConnected = actions.ConnectedCount(macs);
    const int nLost = actions.LostCount(macs);
    // The menu lives until it closes; the actions object may not, so each
    // item takes what it needs when it runs.
    CDeviceActions* pActions = &actions;
    // The list is captured by value, so the item acts on the selection the menu was built for,
    // even if the caller's list has changed or gone.
    AddMenuItem(menu, "menuOpenPorts", Many("Open &Port Window", nConnected), nConnected > 0,
                [pActions, macs] { pActions->OpenPortWindows(macs); });
    AddMenuItem(menu, "menuResetCounts", Many("&Reset Count on All Ports...", nConnected), nConnected > 0,
                [pActions, macs] { pActions->ResetCounts(macs); });
    menu.addSeparator();
    AddMenuItem(menu, "menuWebConfigurator", Many("&Web Configurator", nConnected), nConnected > 0,
                [pActions, macs] { pActions->OpenWebConfigurators(macs); });
    AddMenuItem(menu, "menuTelnet", Many("&Telnet", nConnected), nConnected > 0,
                [pActions, macs] { pActions->OpenTelnets(macs); });
    menu.addSeparator();
    // Comparing with nullptr tests for an empty std::function, which would throw when called. The
    // text is made only when the item is chosen.
    QAction* pCopy = AddMenuItem(menu, "menuCopy", QStringLiteral("&Copy"), !macs.isEmpty() && copyText != nullptr,
                                 [copyText] { QGuiApplication::clipboard()->setText(copyText()); });
    pCopy->setShortcut(QKeySequence::Copy);
    AddMenuItem(menu, "menuRemoveLost",
                nLost > 1 ? QStringLiteral("Re&move %1 Lost Devices").arg(nLost)
                          : QStringLiteral("Re&move Lost Device"),
                nLost > 0 && actions.CanRemoveLost(), [pActions, macs] { pActions->RemoveLost(macs); });
}
