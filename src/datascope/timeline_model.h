// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope timeline: one sequence of byte positions shared by the bytes
// a port transmitted (Tx) and received (Rx), each byte placed by the arrival
// time of its record. Free of widgets: the view draws from it, the capture
// replay fills it, and the capture tool prints it.

#include "datascope/timeline_memory.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum class ScopeDirection { Tx, Rx };

// One record as the timeline took it.
struct TimelineRecordInfo {
    int nFirst = 0;
    int nLength = 0;
    std::uint32_t dwTime = 0;       // the device's time stamp, ms
    std::uint32_t dwSinceOther = 0; // ms since the other direction's latest record
    bool bHasOther = false;         // false: the other direction had sent nothing yet
    // Grows with the arrival order (not by one: it is where the record's head is kept).
    std::int64_t nSequence = 0;
    ScopeDirection direction = ScopeDirection::Tx;
};

// What one AppendRecord did, so that a view can invalidate just those cells.
struct TimelineAppend {
    bool bTaken = false;   // false: the record was refused and nothing changed
    bool bCleared = false; // the timeline was emptied before the record went in
    ScopeDirection direction = ScopeDirection::Tx;
    int nFirst = 0;  // first position written
    int nLength = 0; // positions nFirst .. nFirst + nLength - 1
};

class CTimelineModel {
public:
    static constexpr int kLiveCapacity = 1048576;
    static constexpr int kStartCharTime = 1034;
    static constexpr std::uint8_t kAbsent = 0xFF;
    static constexpr std::uint8_t kPresent = 1;

    // An empty model with no capacity; ResizeTimeline gives it its arrays.
    CTimelineModel() = default;
    CTimelineModel(const CTimelineModel&) = delete;
    CTimelineModel& operator=(const CTimelineModel&) = delete;

    // Replaces the four arrays by new ones of nCapacity positions filled with
    // kAbsent. Indices, times and the character time are left alone. False
    // when the memory cannot be had (or nCapacity is negative); the model then
    // keeps its previous arrays untouched.
    bool ResizeTimeline(int nCapacity);
    // Empties every position; indices and count go to 0. Times and the
    // character time are kept.
    void ClearTimeline();

    // record: an 8-byte ScopeRecord head followed by nDataLength data bytes,
    // exactly as received. Refused when the head's length differs from
    // nDataLength or when the record is longer than the whole timeline.
    TimelineAppend AppendRecord(const std::uint8_t* record, int nDataLength);

    int Capacity() const { return m_nCapacity; }
    int Count() const { return m_nCount; }
    int TxIndex() const { return m_nTxIdx; }
    int RxIndex() const { return m_nRxIdx; }
    std::uint32_t TxTime() const { return m_dwTxTime; }
    std::uint32_t RxTime() const { return m_dwRxTime; }
    int CharTime() const { return m_nCharTime; }
    // The time stamp of the latest record taken, either direction (0 before any).
    std::uint32_t LatestTime() const { return m_dwLatestTime; }
    // A time stamp late enough that a Tx record of this length and speed code
    // starts after every position in use, and an Rx record of the same stamp
    // (and length) right under it. 0 while the timeline is empty.
    std::uint32_t StackedTime(int nDataLength, std::uint8_t speedCode) const;
    // The same after a latest record stamped dwLatest, for whoever follows a
    // timeline's records without holding it (a relay to other consoles).
    static std::uint32_t StackedTimeAfter(std::uint32_t dwLatest, int nDataLength, std::uint8_t speedCode);

    // The byte at a position, when that direction has one there.
    bool HasByte(ScopeDirection direction, int nPosition) const;
    std::uint8_t ByteAt(ScopeDirection direction, int nPosition) const;

    // The record whose bytes stand at a position.
    std::optional<TimelineRecordInfo> RecordAt(ScopeDirection direction, int nPosition) const;
    // Of the records whose first position lies in nFrom .. nTo - 1 and that
    // hold bytes, the one that starts first (the earlier arrival when both
    // directions start at the same position).
    std::optional<TimelineRecordInfo> FirstRecordStartingIn(int nFrom, int nTo) const;
    // A direction's records that hold positions, in arrival order; Record
    // leaves dwSinceOther and bHasOther unset.
    int RecordCount(ScopeDirection direction) const { return int(Stored(direction).size()); }
    TimelineRecordInfo Record(ScopeDirection direction, int nIndex) const;
    // The record of that sequence, when it is still in the timeline.
    std::optional<TimelineRecordInfo> RecordOfSequence(ScopeDirection direction, std::int64_t nSequence) const;

    // The records to come lie in bytes (a capture's, which must stay
    // unchanged): the timeline keeps their offsets instead of their heads.
    // Records given from elsewhere keep their heads as usual.
    void UseRecordHeadsOf(const QByteArray& bytes, std::shared_ptr<const void> pKeepAlive = {});
    // Room for so many records per direction, so a replay grows nothing.
    void ReserveRecords(std::int64_t nTx, std::int64_t nRx);

    // The raw arrays of Capacity() bytes each (null while the capacity is 0);
    // a mark of kPresent means the data byte at that position is present.
    const std::uint8_t* TxData() const { return m_pTxData; }
    const std::uint8_t* RxData() const { return m_pRxData; }
    const std::uint8_t* TxMark() const { return m_pTxMark; }
    const std::uint8_t* RxMark() const { return m_pRxMark; }

private:
    // Eight bytes a record: its first position and where its head is, in
    // the capture's bytes (below their size) or in the kept heads after them.
    struct StoredRecord {
        std::int32_t nFirst;
        std::uint32_t dwHead;
    };
    const std::vector<StoredRecord>& Stored(ScopeDirection direction) const
    {
        return direction == ScopeDirection::Tx ? m_txRecords : m_rxRecords;
    }
    const std::uint8_t* HeadOf(std::uint32_t dwHead) const;
    TimelineRecordInfo InfoOf(ScopeDirection direction, const StoredRecord& stored) const;
    TimelineRecordInfo InfoWithOther(ScopeDirection direction, const StoredRecord& stored) const;
    bool HeadRefFor(const std::uint8_t* record, std::uint32_t& dwHead) const;
    void KeepHead(const std::uint8_t* record, std::uint32_t dwHead);
    void ForgetRecords();
    int PlaceRecord(bool bTx, std::uint32_t dwTime, int nDataLength) const;
    int PlaceByTime(bool bTx, std::uint32_t dwTime, int nDataLength) const;

    // One block holds the four arrays, one after another.
    TimelineMemory m_pBlock;
    std::uint8_t* m_pTxData = nullptr;
    std::uint8_t* m_pRxData = nullptr;
    std::uint8_t* m_pTxMark = nullptr;
    std::uint8_t* m_pRxMark = nullptr;
    int m_nCapacity = 0;
    int m_nTxIdx = 0;
    int m_nRxIdx = 0;
    // First position of each direction's latest record since the last clear.
    int m_nTxStart = 0;
    int m_nRxStart = 0;
    int m_nCount = 0;
    std::uint32_t m_dwTxTime = 0;
    std::uint32_t m_dwRxTime = 0;
    std::uint32_t m_dwLatestTime = 0;
    int m_nCharTime = kStartCharTime;
    // Records per direction, in arrival order, which is also the order of
    // their positions and of their heads.
    std::vector<StoredRecord> m_txRecords;
    std::vector<StoredRecord> m_rxRecords;
    QByteArray m_baCapture; // the capture whose heads the records name
    std::shared_ptr<const void> m_pCaptureAlive;
    std::vector<std::uint8_t> m_heads; // heads of records from elsewhere
    // What each direction had sent before the records kept now (Tx, Rx).
    struct Before {
        bool bSeen = false;
        std::uint32_t dwTime = 0;
    };
    Before m_before[2];
};
