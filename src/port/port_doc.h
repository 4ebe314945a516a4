// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port window's document: no data and no file; its title is the
// device's Name and IP address. Closing it saves or discards a running
// demon log first. The device link closes it through IDeviceDocument.

#include "devlink/window_sinks.h"
#include "platform/ui/document.h"

class CSendaric;

class CPortDoc final : public CDocument, public IDeviceDocument {
    Q_OBJECT
public:
    void CloseDocument() override;

    CSendaric* PortView() const;
    // A close asked for while the view waited for the user; the view
    // completes it once the prompt is answered.
    bool IsClosePending() const { return m_bClosePending; }

private:
    bool m_bClosePending = false;
};
