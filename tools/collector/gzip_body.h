#pragma once
// gzip for HTTP bodies: Prometheus asks for it, and a fleet's page shrinks
// about eight times.

#include <QByteArray>

// Whether an Accept-Encoding header value allows gzip (not with q=0).
bool AcceptsGzip(const QByteArray& acceptEncoding);
// The data as one gzip member; empty when zlib fails.
QByteArray GzipCompress(const QByteArray& data);
