// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/port_doc.h"

#include "port/sendaric.h"

CSendaric* CPortDoc::PortView() const
{
    return dynamic_cast<CSendaric*>(FirstView());
}

void CPortDoc::CloseDocument()
{
    if (IsClosing())
        return;
    CSendaric* pView = PortView();
    if (pView && pView->IsInPrompt()) {
        // A prompt of the view runs a nested event loop, in which the device
        // link may close this document. The window must not go while the
        // prompt's caller is still running; it leaves its device at once.
        pView->LeaveDevice();
        m_bClosePending = true;
        return;
    }
    if (pView && pView->IsLogging()) {
        const bool bDeviceWasGone = !pView->ShowsConnectedDevice();
        pView->SaveLog();
        // Closed because its device was lost ("Auto Delete"): a device that
        // came back while the Save dialog was open has the window moved to
        // its new connection, and keeps it.
        if (bDeviceWasGone && !IsClosing() && !m_bClosePending && PortView() && PortView()->ShowsConnectedDevice())
            return;
    }
    CDocument::CloseDocument();
}
