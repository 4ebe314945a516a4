// SPDX-License-Identifier: GPL-3.0-or-later
#include "devlink/settings_link_preferences.h"

#include "settings/access_setting.h"
#include "settings/settings_keys.h"

// Turns stored numbers into switches, where 0 is off and anything else on, and passes the host
// list on as unparsed text; no value is cached here.
bool CSettingsLinkPreferences::AutoDelete() const
{
    return ReadSettingNumber(Setting::AutoDelete) != 0;
}

bool CSettingsLinkPreferences::AutoSendaric() const
{
    return ReadSettingNumber(Setting::AutoSendaric) != 0;
}

QString CSettingsLinkPreferences::AcceptDevicesFrom() const
{
    return ReadAcceptDevicesFrom();
}

bool CSettingsLinkPreferences::AutoDataScope() const
{
    return ReadSettingNumber(Setting::AutoDataScope) != 0;
}
