// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console as its program starts it (application object, login gate,
// main frame, every window), inside the test process: a temporary settings
// folder, an empty system folder (no password: no login), a free listening
// port and a scripted Prompter. Devices come from tavimoor-devsim processes.
// With NMS_WALKTHROUGH_SHOTS naming a folder (and an X display), each
// Sight() also puts a screenshot of what the user looks at into it.

#include "support/free_port.h"
#include "shell/nms_app.h"
#include "sim_fleet_process.h"
#include "support/scripted_prompter.h"

#include <QPoint>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class CCommandActions;
class CDataScopeView;
class CGroupTreeDlg;
class CListControl;
class CMainFrame;
class CSendaric;
class CTavimoorNMSView;
class QDialog;
class QTreeWidgetItem;
class QWidget;

class CWalkthroughTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CMainFrame& Frame() const;
    CGroupTreeDlg& Tree() const;
    QTreeWidgetItem* GroupNode(const QString& strGroup) const;
    QTreeWidgetItem* DeviceNode(const QString& strGroup, const QString& strName) const;
    QStringList ChildTexts(const QTreeWidgetItem* pItem) const;
    void DoubleClickNode(QTreeWidgetItem* pItem);
    void SelectNode(QTreeWidgetItem* pItem);

    // The command's state as its menu item and button show it.
    struct CommandState {
        bool bEnabled = false;
        bool bChecked = false;
    };
    CommandState StateOf(CCommandActions& actions, int nId);
    // Triggers the command's action, as a menu click does.
    bool Trigger(CCommandActions& actions, int nId);
    CCommandActions& ActionsOf(const CSendaric& view) const;
    CCommandActions& ActionsOf(const CDataScopeView& view) const;

    // Triggers a command that runs a modal dialog; fill gets the dialog
    // once it shows and ends it. False when no dialog showed.
    bool RunDialog(CCommandActions& actions, int nId, const std::function<void(QDialog&)>& fill);

    CTavimoorNMSView* OverviewOf(const QString& strGroup) const;
    CSendaric* PortViewTitled(const QString& strTitle) const;
    CDataScopeView* ScopeViewTitled(const QString& strTitle) const;
    int OpenDocumentCount(int nTemplatePosition) const;

    // A device that reports to the console's port from its own fleet process.
    CSimFleetProcess& StartFleet(const QString& strName, const std::vector<SimDeviceSpec>& devices,
                                 const QStringList& options = {}, quint16 wPort = 0);

    // The moment a user would look at the screen (documentation mode only).
    // pWindow: a window of its own to take instead (the device events).
    void Sight(const QString& strName, QWidget* pWindow = nullptr);

    QString FolderPath(const QString& strName) const;
    // Closes the console as the user does and starts it again on the same
    // settings; devices that come back report to the new one.
    void RestartConsole();

    QTemporaryDir m_folder;
    CScriptedPrompter m_prompter;
    quint16 m_wPort = 0;
    std::unique_ptr<CNmsApp> m_pApp;
    std::vector<std::unique_ptr<CSimFleetProcess>> m_fleets;
};

// Mouse input as the window system delivers a double click.
void DoubleClickAt(QWidget* pWidget, QPoint pt);
// A click and a double click on a row of a list control.
void ClickRow(const CListControl& list, int nRow);
void DoubleClickRow(const CListControl& list, int nRow);
// The texts of a list row, column 0 first.
QStringList RowTexts(const CListControl& list, int nRow);
// The bytes a DataScope timeline holds for one direction, in position order.
QByteArray TimelineBytes(const CDataScopeView& view, bool bTx);
