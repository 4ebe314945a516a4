// SPDX-License-Identifier: GPL-3.0-or-later
#include "gzip_body.h"

#include <QList>
#include <zlib.h>

#include <thread>
#include <vector>

namespace {

// Level 1: the page is highly repetitive, so speed costs little size.
constexpr int kLevel = 1;

// Raw deflate of one part; every part but the last ends on a byte boundary
// without a final block, so the parts join into one stream.
bool DeflatePart(const QByteArray& data, bool bLast, QByteArray& out)
{
    z_stream stream{};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size())) + 16));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, bLast ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = bLast ? status == Z_STREAM_END : status == Z_OK && stream.avail_in == 0;
    out.truncate(qsizetype(stream.total_out));
    out.squeeze(); // the bound is the size of the text; the result is a tenth of it
    deflateEnd(&stream);
    return ok;
}

void AppendLittleEndian32(QByteArray& out, uLong value)
{
    for (int k = 0; k < 4; ++k)
        out.append(char((value >> (8 * k)) & 0xFF));
}

} // namespace

bool AcceptsGzip(const QByteArray& acceptEncoding)
{
    for (const QByteArray& item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray coding = parts.front().trimmed().toLower();
        if (coding != "gzip" && coding != "*")
            continue;
        bool refused = false;
        for (qsizetype k = 1; k < parts.size(); ++k) {
            const QByteArray parameter = parts[k].trimmed().toLower();
            if (parameter.startsWith("q=")) {
                bool ok = false;
                const double q = parameter.mid(2).toDouble(&ok);
                refused = !ok || q <= 0;
            }
        }
        if (!refused)
            return true;
    }
    return false;
}

QByteArray GzipCompressParts(int nParts, const std::function<void(int, QByteArray&)>& makePart)
{
    struct Part {
        QByteArray packed;
        uLong crc = 0;
        qsizetype size = 0;
        bool ok = false;
    };
    std::vector<Part> parts(std::size_t(std::max(nParts, 1)));
    auto run = [&](int i) {
        QByteArray text;
        if (i < nParts)
            makePart(i, text);
        Part& part = parts[std::size_t(i)];
        part.size = text.size();
        part.crc = crc32(0, reinterpret_cast<const Bytef*>(text.constData()), uInt(text.size()));
        part.ok = DeflatePart(text, i == int(parts.size()) - 1, part.packed);
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < int(parts.size()); ++i)
        threads.emplace_back(run, i);
    run(0);
    for (std::thread& thread : threads)
        thread.join();

    // Header: magic, deflate, no flags, no time, no extra flags, Unix.
    QByteArray out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    qsizetype packedSize = 18;
    for (const Part& part : parts)
        packedSize += part.packed.size();
    out.reserve(packedSize);
    uLong crc = crc32(0, nullptr, 0);
    qint64 size = 0;
    for (const Part& part : parts) {
        if (!part.ok)
            return {};
        out += part.packed;
        crc = crc32_combine(crc, part.crc, z_off_t(part.size));
        size += part.size;
    }
    AppendLittleEndian32(out, crc);
    AppendLittleEndian32(out, uLong(size & 0xFFFFFFFF));
    return out;
}
