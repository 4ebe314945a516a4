// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preferences the device link reads afresh each time it needs them.

#include <QString>

class ILinkPreferences {
public:
    virtual ~ILinkPreferences() = default;
    virtual bool AutoDelete() const = 0;
    virtual bool AutoSendaric() const = 0;
    virtual bool AutoDataScope() const = 0;
    // The hosts devices may connect from (read once per batch of pending
    // connections); empty: every host.
    virtual QString AcceptDevicesFrom() const { return {}; }
};
