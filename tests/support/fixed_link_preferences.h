// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device-link preferences set by the test instead of read from the settings.

#include "devlink/link_preferences.h"

class CFixedPreferences final : public ILinkPreferences {
public:
    CFixedPreferences(bool autoDelete = false, bool autoSendaric = true, bool autoDataScope = true)
        : bAutoDelete(autoDelete), bAutoSendaric(autoSendaric), bAutoDataScope(autoDataScope)
    {
    }
    bool bAutoDelete;
    bool bAutoSendaric;
    bool bAutoDataScope;
    bool AutoDelete() const override { return bAutoDelete; }
    bool AutoSendaric() const override { return bAutoSendaric; }
    bool AutoDataScope() const override { return bAutoDataScope; }
};
