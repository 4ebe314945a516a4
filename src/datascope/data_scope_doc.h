// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope's document: no data of its own, never modified, titled by
// whoever opens it. The device link closes it through IDeviceDocument.

#include "devlink/window_sinks.h"
#include "platform/ui/document.h"

class CDataScopeView;

class CDataScopeDoc : public CDocument, public IDeviceDocument {
    Q_OBJECT
public:
    // The view's destroy handling runs first: a running capture is stored
    // or discarded before the window goes.
    void CloseDocument() override { CDocument::CloseDocument(); }

    CDataScopeView* ScopeView() const;
};
