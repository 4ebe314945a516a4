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
    ForgetRecords();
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
    ForgetRecords();
}

void CTimelineModel::ForgetRecords()
{
    for (ScopeDirection direction : {ScopeDirection::Tx, ScopeDirection::Rx}) {
        const std::vector<StoredRecord>& stored = Stored(direction);
        if (!stored.empty())
            m_before[direction == ScopeDirection::Rx ? 1 : 0] = {true, InfoOf(direction, stored.back()).dwTime};
    }
    m_txRecords.clear();
    m_rxRecords.clear();
    m_heads.clear();
}

void CTimelineModel::UseRecordHeadsOf(const QByteArray& bytes, std::shared_ptr<const void> pKeepAlive)
{
    // Records kept so far name the old bytes.
    ClearTimeline();
    m_before[0] = m_before[1] = Before{};
    m_baCapture = bytes;
    m_pCaptureAlive = std::move(pKeepAlive);
}

void CTimelineModel::ReserveRecords(std::int64_t nTx, std::int64_t nRx)
{
    m_txRecords.reserve(std::size_t(std::max<std::int64_t>(0, nTx)));
    m_rxRecords.reserve(std::size_t(std::max<std::int64_t>(0, nRx)));
}

const std::uint8_t* CTimelineModel::HeadOf(std::uint32_t dwHead) const
{
    const std::uint32_t dwCapture = std::uint32_t(m_baCapture.size());
    if (dwHead < dwCapture)
        return reinterpret_cast<const std::uint8_t*>(m_baCapture.constData()) + dwHead;
    return m_heads.data() + (dwHead - dwCapture);
}

// A record inside the capture's bytes is named by its offset there; any
// other gets its head kept, named after the capture's end.
bool CTimelineModel::HeadRefFor(const std::uint8_t* record, std::uint32_t& dwHead) const
{
    const auto* pCapture = reinterpret_cast<const std::uint8_t*>(m_baCapture.constData());
    const std::uint64_t nCapture = std::uint64_t(m_baCapture.size());
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(record);
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(pCapture);
    if (nCapture > 0 && p >= base && p - base + kScopeHeadSize <= nCapture) {
        dwHead = std::uint32_t(p - base);
        return true;
    }
    const std::uint64_t nRef = nCapture + m_heads.size();
    if (nRef + kScopeHeadSize > 0xFFFFFFFFu)
        return false;
    dwHead = std::uint32_t(nRef);
    return true;
}

void CTimelineModel::KeepHead(const std::uint8_t* record, std::uint32_t dwHead)
{
    if (dwHead >= std::uint32_t(m_baCapture.size()))
        m_heads.insert(m_heads.end(), record, record + kScopeHeadSize);
}

TimelineRecordInfo CTimelineModel::InfoOf(ScopeDirection direction, const StoredRecord& stored) const
{
    const std::uint8_t* pHead = HeadOf(stored.dwHead);
    TimelineRecordInfo info;
    info.nFirst = stored.nFirst;
    info.nLength = ReadBE16(pHead + kScopeDataLengthAt);
    info.dwTime = ReadBE32(pHead + kScopeTimeStampAt);
    info.nSequence = stored.dwHead;
    info.direction = direction;
    return info;
}

// The other direction's latest record before this one: the last of its
// records kept now whose head comes earlier, else the one before the clear.
TimelineRecordInfo CTimelineModel::InfoWithOther(ScopeDirection direction, const StoredRecord& stored) const
{
    TimelineRecordInfo info = InfoOf(direction, stored);
    const ScopeDirection other = direction == ScopeDirection::Tx ? ScopeDirection::Rx : ScopeDirection::Tx;
    const std::vector<StoredRecord>& others = Stored(other);
    const auto it = std::lower_bound(others.begin(), others.end(), stored.dwHead,
                                     [](const StoredRecord& r, std::uint32_t dw) { return r.dwHead < dw; });
    if (it != others.begin()) {
        info.bHasOther = true;
        info.dwSinceOther = info.dwTime - InfoOf(other, *std::prev(it)).dwTime;
    } else if (const Before& before = m_before[other == ScopeDirection::Rx ? 1 : 0]; before.bSeen) {
        info.bHasOther = true;
        info.dwSinceOther = info.dwTime - before.dwTime;
    }
    return info;
}

TimelineRecordInfo CTimelineModel::Record(ScopeDirection direction, int nIndex) const
{
    return InfoOf(direction, Stored(direction)[std::size_t(nIndex)]);
}

std::optional<TimelineRecordInfo> CTimelineModel::RecordOfSequence(ScopeDirection direction,
                                                                   std::int64_t nSequence) const
{
    const std::vector<StoredRecord>& stored = Stored(direction);
    const auto it = std::lower_bound(stored.begin(), stored.end(), nSequence,
                                     [](const StoredRecord& r, std::int64_t n) { return r.dwHead < n; });
    if (it == stored.end() || it->dwHead != nSequence)
        return std::nullopt;
    return InfoWithOther(direction, *it);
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
template <typename Stored>
auto FirstFrom(const std::vector<Stored>& records, int nPosition)
{
    return std::lower_bound(records.begin(), records.end(), nPosition,
                            [](const Stored& r, int n) { return r.nFirst < n; });
}
} // namespace

std::optional<TimelineRecordInfo> CTimelineModel::RecordAt(ScopeDirection direction, int nPosition) const
{
    const std::vector<StoredRecord>& records = Stored(direction);
    auto it = FirstFrom(records, nPosition + 1);
    if (it == records.begin())
        return std::nullopt;
    --it;
    const TimelineRecordInfo info = InfoWithOther(direction, *it);
    if (nPosition >= info.nFirst + info.nLength)
        return std::nullopt;
    return info;
}

std::optional<TimelineRecordInfo> CTimelineModel::FirstRecordStartingIn(int nFrom, int nTo) const
{
    std::optional<TimelineRecordInfo> best;
    for (ScopeDirection direction : {ScopeDirection::Tx, ScopeDirection::Rx}) {
        const std::vector<StoredRecord>& records = Stored(direction);
        const auto it = FirstFrom(records, nFrom);
        if (it == records.end() || it->nFirst >= nTo)
            continue;
        if (!best || it->nFirst < best->nFirst || (it->nFirst == best->nFirst && it->dwHead < best->nSequence))
            best = InfoWithOther(direction, *it);
    }
    return best;
}

std::uint32_t CTimelineModel::StackedTime(int nDataLength, std::uint8_t speedCode) const
{
    if (m_nCount == 0)
        return 0;
    return StackedTimeAfter(m_dwLatestTime, nDataLength, speedCode);
}

std::uint32_t CTimelineModel::StackedTimeAfter(std::uint32_t dwLatest, int nDataLength, std::uint8_t speedCode)
{
    // Past the own-burst allowance of either direction, and past the other
    // direction's tail: PlaceByTime then puts the Tx record after everything,
    // and the Rx record's step back ends at the Tx record's start. A speed
    // code without a character time counts as the slowest speed.
    const int nCode = CharTimeForSpeedCode(speedCode);
    const int nCharTime = nCode ? nCode : CharTimeForSpeedCode(0);
    const std::uint64_t nAllowanceUs = std::uint64_t(std::max(0, nDataLength)) * std::uint64_t(nCharTime) + kBurstGapUs;
    return dwLatest + std::uint32_t(nAllowanceUs / 1000 + kOtherTailMs + 1);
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
    if (!record || nDataLength < 0 || ReadBE16(record + kScopeDataLengthAt) != nDataLength)
        return result;
    if (nDataLength > m_nCapacity)
        return result;

    const bool bTx = record[kScopeDirectionAt] != 0;
    const int nCharTime = CharTimeForSpeedCode(record[kScopeSpeedCodeAt]);
    if (nCharTime != 0)
        m_nCharTime = nCharTime;

    if (std::int64_t(m_nCount) + nDataLength >= m_nCapacity) {
        ClearTimeline();
        result.bCleared = true;
    }
    std::uint32_t dwHead = 0;
    if (nDataLength > 0 && !HeadRefFor(record, dwHead))
        return result;

    const std::uint32_t dwTime = ReadBE32(record + kScopeTimeStampAt);
    // p never passes m_nCount, so the capacity rule above keeps p + n within the arrays.
    const int p = PlaceRecord(bTx, dwTime, nDataLength);
    std::uint8_t* pData = bTx ? m_pTxData : m_pRxData;
    std::uint8_t* pMark = bTx ? m_pTxMark : m_pRxMark;
    if (nDataLength > 0) {
        std::memcpy(pData + p, record + kScopeHeadSize, std::size_t(nDataLength));
        std::memset(pMark + p, kPresent, std::size_t(nDataLength));
    }
    if (nDataLength > 0) {
        KeepHead(record, dwHead);
        (bTx ? m_txRecords : m_rxRecords).push_back({p, dwHead});
    }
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
