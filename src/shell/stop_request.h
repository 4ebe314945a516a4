// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Carries out a stop request (SIGTERM, SIGINT): it asks nothing. Open modal
// loops end first (their dialogs are rejected, as by Cancel, and menus
// closed); only back in the outermost loop is the main window closed as the
// user would close it (running recordings are saved under their proposed
// names), and then the event loop ends. Nothing is deleted while a nested
// loop still runs on it.

#include <QObject>
#include <functional>

class QWidget;

class CStopRequest : public QObject {
    Q_OBJECT
public:
    // mainWindow: the main window once it exists, else null.
    explicit CStopRequest(std::function<QWidget*()> mainWindow, QObject* pParent = nullptr);

    void Request();

private:
    void Proceed();

    std::function<QWidget*()> m_mainWindow;
    bool m_bProceeding = false;
};

// Rejects every open modal dialog and closes open menus.
void EndModalLoops();
