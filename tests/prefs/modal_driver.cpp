// SPDX-License-Identifier: GPL-3.0-or-later
#include "modal_driver.h"

#include <QApplication>
#include <QDialog>
#include <gtest/gtest.h>

// Polls every 10 ms for a modal dialog, because the code under test is blocked in exec() and timer
// events still arrive there.
CModalDriver::CModalDriver(std::function<void(QDialog&)> script) : m_script(std::move(script))
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &CModalDriver::Poll);
    m_timer.start();
}

void CModalDriver::Poll()
{
    auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!pDialog)
        return;
    if (m_bRan) {
        // A different modal dialog opened later is left alone; only the scripted one is rejected.
        if (pDialog == m_pScripted) {
            ADD_FAILURE() << "the dialog is still open after its script";
            pDialog->reject();
        }
        return;
    }
    m_bRan = true;
    m_pScripted = pDialog;
    m_script(*pDialog);
}
