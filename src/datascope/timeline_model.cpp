// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/timeline_model.h"

#include "datascope/speed_codes.h"
#include "devlink/wire.h"

#include <algorithm>
#include <cstring>

namespace {
// Continuation allowance beyond the record's own character times.
constexpr std::uint32_t kBurstGapUs = 10000;
constexpr std::uint32_t kOtherTailMs = 10;

// Milliseconds to microseconds, modulo 2^32 like the device's tick count.
std::uint32_t Micros(std::uint32_t dwMs)
{
    return dwMs * 1000u;
}
} // namespace

bool CTimelineModel::ResizeTimeline(int nCapacity)
{
    if (nCapacity < 0)
        return false;
    TimelineMemory pBlock;
    if (nCapacity > 0) {
        pBlock = AllocateTimelineMemory(std::size_t(nCapacity) * 4);
        if (!pBlock)
            return false;
        std::memset(pBlock.get(), kAbsent, std::size_t(nCapacity) * 4);
    }
    m_pBlock = std::move(pBlock);
    std::uint8_t* p = m_pBlock.get();
    const std::size_t n = std::size_t(nCapacity);
    m_pTxData = p;
    m_pRxData = p ? p + n : nullptr;
    m_pTxMark = p ? p + 2 * n : nullptr;
    m_pRxMark = p ? p + 3 * n : nullptr;
    m_nCapacity = nCapacity;
    // The bytes the records described are gone with the old arrays.
    m_txRecords.clear();
    m_rxRecords.clear();
    // Positions that no longer exist cannot stay in use.
    if (m_nCount > m_nCapacity) {
        m_nTxIdx = m_nRxIdx = 0;
        m_nTxStart = m_nRxStart = 0;
        m_nCount = 0;
    }
    return true;
}

void CTimelineModel::ClearTimeline()
{
    if (m_pBlock)
        std::memset(m_pBlock.get(), kAbsent, std::size_t(m_nCapacity) * 4);
    m_nTxIdx = m_nRxIdx = 0;
    m_nTxStart = m_nRxStart = 0;
    m_nCount = 0;
    m_txRecords.clear();
    m_rxRecords.clear();
}

bool CTimelineModel::HasByte(ScopeDirection direction, int nPosition) const
{
    if (nPosition < 0 || nPosition >= m_nCapacity)
        return false;
    const std::uint8_t* pMark = direction == ScopeDirection::Tx ? m_pTxMark : m_pRxMark;
    return pMark[nPosition] == kPresent;
}

std::uint8_t CTimelineModel::ByteAt(ScopeDirection direction, int nPosition) const
{
    if (nPosition < 0 || nPosition >= m_nCapacity)
        return 0;
    return (direction == ScopeDirection::Tx ? m_pTxData : m_pRxData)[nPosition];
}

namespace {
// The first record of a direction that starts at or after nPosition.
std::vector<TimelineRecordInfo>::const_iterator FirstFrom(const std::vector<TimelineRecordInfo>& records,
                                                          int nPosition)
{
    return std::lower_bound(records.begin(), records.end(), nPosition,
                            [](const TimelineRecordInfo& r, int n) { return r.nFirst < n; });
}
} // namespace

const TimelineRecordInfo* CTimelineModel::RecordAt(ScopeDirection direction, int nPosition) const
{
    const std::vector<TimelineRecordInfo>& records = direction == ScopeDirection::Tx ? m_txRecords : m_rxRecords;
    auto it = FirstFrom(records, nPosition + 1);
    if (it == records.begin())
        return nullptr;
    --it;
    return nPosition < it->nFirst + it->nLength ? &*it : nullptr;
}

const TimelineRecordInfo* CTimelineModel::RecordOfSequence(ScopeDirection direction, std::int64_t nSequence) const
{
    const std::vector<TimelineRecordInfo>& records = Records(direction);
    const auto it = std::lower_bound(records.begin(), records.end(), nSequence,
                                     [](const TimelineRecordInfo& r, std::int64_t n) { return r.nSequence < n; });
    return it != records.end() && it->nSequence == nSequence ? &*it : nullptr;
}

const TimelineRecordInfo* CTimelineModel::FirstRecordStartingIn(int nFrom, int nTo) const
{
    const TimelineRecordInfo* pBest = nullptr;
    for (const std::vector<TimelineRecordInfo>* pRecords : {&m_txRecords, &m_rxRecords}) {
        const auto it = FirstFrom(*pRecords, nFrom);
        if (it == pRecords->end() || it->nFirst >= nTo)
            continue;
        if (!pBest || it->nFirst < pBest->nFirst || (it->nFirst == pBest->nFirst && it->nSequence < pBest->nSequence))
            pBest = &*it;
    }
    return pBest;
}

std::uint32_t CTimelineModel::StackedTime(int nDataLength, std::uint8_t speedCode) const
{
    if (m_nCount == 0)
        return 0;
    // Past the own-burst allowance of either direction, and past the other
    // direction's tail: PlaceByTime then puts the Tx record after everything,
    // and the Rx record's step back ends at the Tx record's start.
    const int nCharTime = CharTimeForSpeedCode(speedCode) ? CharTimeForSpeedCode(speedCode) : m_nCharTime;
    const std::uint64_t nAllowanceUs = std::uint64_t(std::max(0, nDataLength)) * std::uint64_t(nCharTime) + kBurstGapUs;
    return m_dwLatestTime + std::uint32_t(nAllowanceUs / 1000 + kOtherTailMs + 1);
}

// Where a record of this direction and time starts: continuing its own burst,
// a few character times before where the other direction stands, or after
// everything; never before the start of the other direction's latest record,
// which arrived earlier. Without that floor two directions that both keep
// continuing their bursts drift apart, and fast answers end up drawn far
// before their requests. All time arithmetic is unsigned 32-bit, as the
// device's clock.
int CTimelineModel::PlaceRecord(bool bTx, std::uint32_t dwTime, int nDataLength) const
{
    return std::max(PlaceByTime(bTx, dwTime, nDataLength), bTx ? m_nRxStart : m_nTxStart);
}

int CTimelineModel::PlaceByTime(bool bTx, std::uint32_t dwTime, int nDataLength) const
{
    const int nOwnIdx = bTx ? m_nTxIdx : m_nRxIdx;
    const int nOtherIdx = bTx ? m_nRxIdx : m_nTxIdx;
    const std::uint32_t dwOwnTime = bTx ? m_dwTxTime : m_dwRxTime;
    const std::uint32_t dwOtherTime = bTx ? m_dwRxTime : m_dwTxTime;
    const std::uint32_t dwCharTime = std::uint32_t(m_nCharTime);
    const std::uint32_t dwBurst = std::uint32_t(nDataLength) * dwCharTime;

    const std::uint32_t dwElapsed = Micros(dwTime) - Micros(dwOwnTime);
    if (dwElapsed <= dwBurst + kBurstGapUs)
        return nOwnIdx;

    const std::uint32_t dwStart = Micros(dwTime) - dwBurst;
    const std::uint32_t dwOtherEnd = Micros(dwOtherTime + kOtherTailMs);
    if (dwOtherEnd > dwStart) {
        const std::uint32_t k = (dwOtherEnd - dwStart) / dwCharTime;
        const std::int64_t nBack = std::int64_t(nOtherIdx) - std::int64_t(k);
        if (std::int32_t(k) >= 0 && nBack >= nOwnIdx)
            return int(nBack);
        return nOwnIdx;
    }
    return m_nCount;
}

TimelineAppend CTimelineModel::AppendRecord(const std::uint8_t* record, int nDataLength)
{
    TimelineAppend result;
    if (!record || nDataLength < 0 || ReadBE16(record + 2) != nDataLength)
        return result;
    if (nDataLength > m_nCapacity)
        return result;

    const bool bTx = record[0] != 0;
    const int nCharTime = CharTimeForSpeedCode(record[1]);
    if (nCharTime != 0)
        m_nCharTime = nCharTime;

    if (std::int64_t(m_nCount) + nDataLength >= m_nCapacity) {
        ClearTimeline();
        result.bCleared = true;
    }

    const std::uint32_t dwTime = ReadBE32(record + 4);
    // p never passes m_nCount, so the capacity rule above keeps p + n within the arrays.
    const int p = PlaceRecord(bTx, dwTime, nDataLength);
    std::uint8_t* pData = bTx ? m_pTxData : m_pRxData;
    std::uint8_t* pMark = bTx ? m_pTxMark : m_pRxMark;
    if (nDataLength > 0) {
        std::memcpy(pData + p, record + kScopeHeadSize, std::size_t(nDataLength));
        std::memset(pMark + p, kPresent, std::size_t(nDataLength));
    }
    if (nDataLength > 0) {
        TimelineRecordInfo info;
        info.nFirst = p;
        info.nLength = nDataLength;
        info.dwTime = dwTime;
        info.bHasOther = bTx ? m_bRxSeen : m_bTxSeen;
        info.dwSinceOther = info.bHasOther ? dwTime - (bTx ? m_dwRxTime : m_dwTxTime) : 0;
        info.nSequence = m_nSequence++;
        info.direction = bTx ? ScopeDirection::Tx : ScopeDirection::Rx;
        (bTx ? m_txRecords : m_rxRecords).push_back(info);
    }
    (bTx ? m_bTxSeen : m_bRxSeen) = true;
    (bTx ? m_nTxIdx : m_nRxIdx) = p + nDataLength;
    (bTx ? m_nTxStart : m_nRxStart) = p;
    (bTx ? m_dwTxTime : m_dwRxTime) = dwTime;
    m_dwLatestTime = dwTime;
    m_nCount = std::max(m_nTxIdx, m_nRxIdx);

    result.bTaken = true;
    result.direction = bTx ? ScopeDirection::Tx : ScopeDirection::Rx;
    result.nFirst = p;
    result.nLength = nDataLength;
    return result;
}
