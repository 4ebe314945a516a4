// SPDX-License-Identifier: GPL-3.0-or-later
#include "access_setting.h"

#include "platform/core/profile.h"

QString ReadAcceptDevicesFrom()
{
    // A missing entry reads as empty text, which admits every host.
    return GetProfileString(QString::fromLatin1(kAccessSection), QString::fromLatin1(kAcceptDevicesFromEntry), {});
}

bool WriteAcceptDevicesFrom(const QString& text)
{
    // Text of blanks only is trimmed to empty, so it too stands for every host.
    return WriteProfileString(QString::fromLatin1(kAccessSection), QString::fromLatin1(kAcceptDevicesFromEntry),
                              text.trimmed());
}
