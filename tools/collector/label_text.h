// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Label values of the Prometheus text format made from device bytes:
// backslash and double quote escaped, and every control character (C0, DEL
// and C1) and invalid UTF-8 sequence replaced by U+FFFD, so bytes from the
// network never break the exposition or pass through as invalid text.

#include <QByteArray>

void AppendLabelValue(QByteArray& out, const char* data, qsizetype n);
inline void AppendLabelValue(QByteArray& out, const QByteArray& bytes)
{
    AppendLabelValue(out, bytes.constData(), bytes.size());
}
