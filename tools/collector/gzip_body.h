// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// gzip for HTTP bodies: Prometheus asks for it, and a fleet's page shrinks
// more than ten times.

#include <QByteArray>
#include <functional>

// Whether an Accept-Encoding header value allows gzip (not with q=0).
bool AcceptsGzip(const QByteArray& acceptEncoding);
// One gzip member of nParts texts that follow one another; makePart(i, out)
// appends text i. Each part is made and packed on a thread of its own (a
// full fleet's page keeps one core busy for about 25 ms); makePart must
// only read what it shares. Empty when zlib fails.
QByteArray GzipCompressParts(int nParts, const std::function<void(int, QByteArray&)>& makePart);
