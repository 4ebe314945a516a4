// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The group overview's document: no data and no file; its title is the
// group name. The device link closes it through IDeviceDocument.

#include "devlink/window_sinks.h"
#include "platform/ui/document.h"

class CTavimoorNMSDoc final : public CDocument, public IDeviceDocument {
public:
    void CloseDocument() override { CDocument::CloseDocument(); }
};
