// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/visible_text.h"

namespace {

bool IsControl(char16_t c)
{
    // C0, DEL, C1, and the line and paragraph separators.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString VisibleText(const QString& text)
{
    // A text without control characters, the usual case, is returned as it is and shares its data.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return IsControl(c.unicode()); }))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A backslash is no control character and stays single, so the result is for reading and
        // cannot be turned back.
        if (!IsControl(u)) {
            shown += c;
            continue;
        }
        switch (u) {
        case '\t': shown += QLatin1String("\\t"); break;
        case '\n': shown += QLatin1String("\\n"); break;
        case '\r': shown += QLatin1String("\\r"); break;
        default:
            shown += u > 0xff ? QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'))
                              : QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        }
    }
    return shown;
}
