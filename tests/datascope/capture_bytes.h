// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Building ScopeRecords and capture files byte for byte, for the DataScope
// and capture tool tests.

#include "datascope/capture_format.h"
#include "devlink/wire.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/resource.h>

struct TestRecord {
    bool bTx;
    std::uint8_t speedCode;
    std::uint32_t dwTime;
    QByteArray data;
};

inline QByteArray RecordBytes(const TestRecord& r)
{
    std::uint8_t head[kScopeHeadSize];
    EncodeScopeHead({std::uint8_t(r.bTx ? 1 : 0), r.speedCode, std::uint16_t(r.data.size()), r.dwTime}, head);
    return QByteArray(reinterpret_cast<const char*>(head), kScopeHeadSize) + r.data;
}

inline const std::uint8_t* RecordPointer(const QByteArray& bytes)
{
    return reinterpret_cast<const std::uint8_t*>(bytes.constData());
}

// Header, records, and a trailer of the larger data total.
inline QByteArray CaptureBytes(const std::vector<TestRecord>& records)
{
    QByteArray bytes(kCaptureHeader, kCaptureHeaderSize);
    std::uint32_t dwTx = 0;
    std::uint32_t dwRx = 0;
    for (const TestRecord& r : records) {
        bytes += RecordBytes(r);
        (r.bTx ? dwTx : dwRx) += std::uint32_t(r.data.size());
    }
    std::uint8_t trailer[kCaptureTrailerSize];
    WriteLE32(trailer, dwTx > dwRx ? dwTx : dwRx);
    return bytes + QByteArray(reinterpret_cast<const char*>(trailer), kCaptureTrailerSize);
}

inline bool WriteBytesToFile(const QString& strPath, const QByteArray& bytes)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Tx "ABCDE" then "FGHIJ", Rx "xyz": 74 bytes ending with the trailer 10.
inline std::vector<TestRecord> SmallCaptureRecords()
{
    return {{true, 6, 1000, "ABCDE"}, {false, 6, 1004, "xyz"}, {true, 6, 1030, "FGHIJ"}};
}

// A full disk stands in as a limit on the size of the files this process
// writes, for as long as this object lives.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t nBytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        m_bSet = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit small = m_old;
        small.rlim_cur = nBytes;
        m_bSet = m_bSet && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~CFileSizeLimit() { Lift(); }
    bool IsSet() const { return m_bSet; }
    void Lift()
    {
        if (std::exchange(m_bSet, false))
            setrlimit(RLIMIT_FSIZE, &m_old);
    }

private:
    rlimit m_old{};
    bool m_bSet = false;
};
