// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device link's preferences, read from the settings each time.

#include "devlink/link_preferences.h"

class CSettingsLinkPreferences final : public ILinkPreferences {
public:
    bool AutoDelete() const override;
    bool AutoSendaric() const override;
    bool AutoDataScope() const override;
    QString AcceptDevicesFrom() const override;
};
