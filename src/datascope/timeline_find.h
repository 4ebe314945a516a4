// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding bytes in a timeline. A direction's bytes are read in position
// order, which is their arrival order; positions without a byte of that
// direction are passed over, so a match may span two records.

#include "datascope/timeline_model.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

enum class FindDirections { Tx, Rx, Both };

struct TimelineMatch {
    bool bFound = false;
    ScopeDirection direction = ScopeDirection::Tx;
    int nFirst = 0; // position of the first matched byte
    int nLast = 0;  // position of the last matched byte
};

// Where a search goes on from: matches are ordered by first position, Tx
// before Rx at the same position. nPosition -1 (the default) is before
// everything.
struct FindFrom {
    int nPosition = -1;
    ScopeDirection direction = ScopeDirection::Rx;
};

// The next match after `from` (or the previous one before it), wrapping
// round the timeline's ends; a match at `from` itself is found only when it
// is the only one. No match for an empty pattern.
TimelineMatch FindInTimeline(const CTimelineModel& model, const QByteArray& pattern, FindDirections directions,
                             FindFrom from, bool bForward);

// Every match, ordered as FindInTimeline orders them: the first nLimit of
// them, and in nTotal how many there are.
std::vector<TimelineMatch> FindAllInTimeline(const CTimelineModel& model, const QByteArray& pattern,
                                             FindDirections directions, std::size_t nLimit, std::int64_t& nTotal);

// The bytes a find bar's text stands for: the text's UTF-8 bytes, or in hex
// mode pairs of hex digits with optional blanks between bytes ("0D 0A",
// "0d0a"). False, with the reason, for hex text that is not whole bytes.
bool ParseFindPattern(const QString& strText, bool bHex, QByteArray& pattern, QString* pError);

// Where a Go To lands: positions nFirst .. nLast.
struct TimelinePlace {
    int nFirst = 0;
    int nLast = 0;
};
// "1234": that position; "1500 ms": the record (of either direction) with
// that device time that starts first. nullopt for a position outside the
// timeline, a time no record has, or other text.
std::optional<TimelinePlace> FindTimelinePlace(const CTimelineModel& model, const QString& strText);
