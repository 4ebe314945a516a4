// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/stop_request.h"

#include "platform/core/stop_signals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {
// How often the request looks again whether the nested loops have ended.
constexpr int kRecheckMs = 10;
} // namespace

void EndModalLoops()
{
    while (QWidget* pPopup = QApplication::activePopupWidget()) {
        if (!pPopup->close())
            break;
    }
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        auto* pDialog = qobject_cast<QDialog*>(pWindow);
        if (pDialog && pDialog->isVisible())
            dialogs.append(pDialog);
    }
    // Rejecting one may close or delete another; each is looked at again.
    for (const QPointer<QDialog>& pDialog : dialogs) {
        if (pDialog && pDialog->isVisible())
            pDialog->reject();
    }
}

CStopRequest::CStopRequest(std::function<QWidget*()> mainWindow, QObject* pParent)
    : QObject(pParent), m_mainWindow(std::move(mainWindow))
{
}

void CStopRequest::Request()
{
    SetStopRequested(true);
    EndModalLoops();
    if (m_bProceeding)
        return;
    m_bProceeding = true;
    QTimer::singleShot(0, this, &CStopRequest::Proceed);
}

void CStopRequest::Proceed()
{
    // A dialog that opened meanwhile ends too; the loops unwind first.
    EndModalLoops();
    if (QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(kRecheckMs, this, &CStopRequest::Proceed);
        return;
    }
    if (QWidget* pMain = m_mainWindow())
        pMain->close();
    QCoreApplication::exit(0);
}
