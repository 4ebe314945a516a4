// SPDX-License-Identifier: GPL-3.0-or-later
#include "label_text.h"

#include <cstdint>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at p (at most n bytes), or 0 when the
// bytes there do not start one. `bad` is then the length of the maximal
// invalid subpart, which is replaced as one character.
int ValidSequence(const std::uint8_t* p, qsizetype n, int& bad)
{
    const std::uint8_t lead = p[0];
    int length = 0;
    std::uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (lead == 0xED)
            hi = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const bool ok = k < n && (k == 1 ? p[k] >= lo && p[k] <= hi : p[k] >= 0x80 && p[k] <= 0xBF);
        if (!ok) {
            bad = k;
            return 0;
        }
    }
    return length;
}

} // namespace

void AppendLabelValue(QByteArray& out, const char* data, qsizetype n)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    qsizetype i = 0;
    while (i < n) {
        const std::uint8_t c = p[i];
        if (c < 0x80) {
            // Control characters would reach alert texts and terminals; the
            // format's one escape for them, \n, would bring a line feed back.
            if (c < 0x20 || c == 0x7F)
                out.append(kReplacement, 3);
            else if (c == '\\')
                out.append("\\\\", 2);
            else if (c == '"')
                out.append("\\\"", 2);
            else
                out.append(char(c));
            ++i;
            continue;
        }
        int bad = 0;
        const int length = ValidSequence(p + i, n - i, bad);
        // U+0080 to U+009F are the C1 controls, as unsafe on a terminal.
        const bool bC1 = length == 2 && c == 0xC2 && p[i + 1] < 0xA0;
        if (length > 0 && !bC1) {
            out.append(data + i, length);
            i += length;
        } else {
            out.append(kReplacement, 3);
            i += length > 0 ? length : bad;
        }
    }
}
