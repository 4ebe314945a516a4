// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker_setting.h"

#include "platform/core/profile.h"

namespace {

QString Section()
{
    return QString::fromLatin1(kBrokerSection);
}

} // namespace

BrokerSettings ReadBrokerSettings()
{
    BrokerSettings settings;
    settings.strUrl = GetProfileString(Section(), QStringLiteral("URL"), QString());
    settings.strUser = GetProfileString(Section(), QStringLiteral("User"), QString());
    settings.strCaFile = GetProfileString(Section(), QStringLiteral("CA File"), QString());
    // A missing entry counts as 1, matching the struct's default of true; any stored number but 0
    // also reads as true.
    settings.bRememberPassword = GetProfileInt(Section(), QStringLiteral("Remember Password"), 1) != 0;
    settings.bAttached = GetProfileInt(Section(), QStringLiteral("Attached"), 0) != 0;
    return settings;
}

bool WriteBrokerSettings(const BrokerSettings& settings)
{
    // Each write is checked: a store that took only part of them says so.
    bool ok = WriteProfileString(Section(), QStringLiteral("URL"), settings.strUrl);
    // The write stands left of && so that it runs even after an earlier failure. If URL fails and
    // User succeeds, ok stays false and the remaining entries are still written.
    ok = WriteProfileString(Section(), QStringLiteral("User"), settings.strUser) && ok;
    ok = WriteProfileString(Section(), QStringLiteral("CA File"), settings.strCaFile) && ok;
    ok = WriteProfileInt(Section(), QStringLiteral("Remember Password"), settings.bRememberPassword ? 1 : 0) && ok;
    ok = WriteProfileInt(Section(), QStringLiteral("Attached"), settings.bAttached ? 1 : 0) && ok;
    return ok;
}

QString BrokerSecretKey(const QString& strUrl, const QString& strUser)
{
    // User and URL are both part of the key, so changing either looks up a different password.
    // Rewording the text would orphan passwords already stored.
    return QStringLiteral("fleet broker %1 at %2").arg(strUser, strUrl);
}
