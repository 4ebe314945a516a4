// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device-link preferences set by the test instead of read from the settings.

#include "devlink/link_preferences.h"

class CFixedPreferences final : public ILinkPreferences {
public:
    CFixedPreferences(bool autoDelete = false, bool autoSendaric = true, bool autoDataScope = true)
        : m_bAutoDelete(autoDelete), m_bAutoSendaric(autoSendaric), m_bAutoDataScope(autoDataScope)
    {
    }
    bool m_bAutoDelete;
    bool m_bAutoSendaric;
    bool m_bAutoDataScope;
    bool AutoDelete() const override { return m_bAutoDelete; }
    bool AutoSendaric() const override { return m_bAutoSendaric; }
    bool AutoDataScope() const override { return m_bAutoDataScope; }
};
