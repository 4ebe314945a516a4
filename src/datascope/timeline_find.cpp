// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/timeline_find.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// Searches a timeline's data and mark arrays for a byte pattern, and finds the place a typed
// position or time names. One direction is scanned at a time: a start byte is tested first, then
// the rest is followed across positions that direction left empty. To step through matches of both
// directions, each match gets a number from its first position and direction, and the nearest
// number above or below the current one wins. Listing all matches walks the positions once and
// yields the same order. Nothing is cached, so each call reads the model as it stands.
struct Arrays {
    const std::uint8_t* pData;
    const std::uint8_t* pMark;
    int nCount;
};

// The pointers are null for a timeline without capacity, which callers check before reading. They
// point into the model's own block, so they must not be kept across a resize.
Arrays ArraysOf(const CTimelineModel& model, ScopeDirection direction)
{
    const bool bTx = direction == ScopeDirection::Tx;
    return {bTx ? model.TxData() : model.RxData(), bTx ? model.TxMark() : model.RxMark(),
            std::min(model.Count(), model.Capacity())};
}

// The last position of a match starting at i, or -1.
int MatchAt(const Arrays& a, const QByteArray& pattern, int i)
{
    int j = i;
    for (qsizetype k = 1; k < pattern.size(); ++k) {
        ++j;
        // Steps over positions where this direction has no byte. For 0D 0A with 0D at 5 and the
        // direction's next byte, 0A, at 8, the match is 5 to 8.
        while (j < a.nCount && a.pMark[j] != CTimelineModel::kPresent)
            ++j;
        if (j >= a.nCount || a.pData[j] != std::uint8_t(pattern[k]))
            return -1;
    }
    return j;
}

// Needs a non-empty pattern and i within the count. The mark is tested because a data byte means
// nothing where none was placed.
bool StartsMatch(const Arrays& a, const QByteArray& pattern, int i)
{
    return a.pMark[i] == CTimelineModel::kPresent && a.pData[i] == std::uint8_t(pattern[0]);
}

// First match of one direction starting in nFrom .. nTo - 1.
TimelineMatch FirstIn(const CTimelineModel& model, ScopeDirection direction, const QByteArray& pattern, int nFrom,
                      int nTo)
{
    const Arrays a = ArraysOf(model, direction);
    if (!a.pData)
        return {};
    for (int i = std::max(0, nFrom); i < std::min(nTo, a.nCount); ++i) {
        if (!StartsMatch(a, pattern, i))
            continue;
        if (const int nLast = MatchAt(a, pattern, i); nLast >= 0)
            return {true, direction, i, nLast};
    }
    return {};
}

// Last match of one direction starting in nFrom .. nTo - 1.
TimelineMatch LastIn(const CTimelineModel& model, ScopeDirection direction, const QByteArray& pattern, int nFrom,
                     int nTo)
{
    const Arrays a = ArraysOf(model, direction);
    if (!a.pData)
        return {};
    for (int i = std::min(nTo, a.nCount) - 1; i >= std::max(0, nFrom); --i) {
        if (!StartsMatch(a, pattern, i))
            continue;
        if (const int nLast = MatchAt(a, pattern, i); nLast >= 0)
            return {true, direction, i, nLast};
    }
    return {};
}

// Order of matches: by first position, Tx first.
std::int64_t Key(int nPosition, ScopeDirection direction)
{
    // Position 5 gives 10 for Tx and 11 for Rx, so keys are unique and Tx sorts first.
    return std::int64_t(nPosition) * 2 + (direction == ScopeDirection::Rx ? 1 : 0);
}

// For a single direction both comparisons must agree: Rx with Rx is false == false, hence
// included.
bool Includes(FindDirections directions, ScopeDirection direction)
{
    return directions == FindDirections::Both
           || (directions == FindDirections::Tx) == (direction == ScopeDirection::Tx);
}

// Rounds down for negative values too, where plain division rounds towards zero: -1 gives -1, not
// 0. Nearest relies on this for the start key -1.
std::int64_t FloorHalf(std::int64_t n)
{
    return n >= 0 ? n / 2 : -((-n + 1) / 2);
}

// The match with the smallest key above nKey (forward) or the largest key
// below it (backward).
TimelineMatch Nearest(const CTimelineModel& model, const QByteArray& pattern, FindDirections directions,
                      std::int64_t nKey, bool bForward, int nCount)
{
    TimelineMatch best;
    for (ScopeDirection direction : {ScopeDirection::Tx, ScopeDirection::Rx}) {
        if (!Includes(directions, direction))
            continue;
        const int d = direction == ScopeDirection::Rx ? 1 : 0;
        TimelineMatch match;
        if (bForward) {
            // 2p + d > nKey
            const std::int64_t nFrom = FloorHalf(nKey - d) + 1;
            match = FirstIn(model, direction, pattern, int(std::clamp<std::int64_t>(nFrom, 0, nCount)), nCount);
        } else {
            // 2p + d < nKey
            const std::int64_t nTo = -FloorHalf(-(nKey - d));
            match = LastIn(model, direction, pattern, 0, int(std::clamp<std::int64_t>(nTo, 0, nCount)));
        }
        if (!match.bFound)
            continue;
        const std::int64_t k = Key(match.nFirst, match.direction);
        if (!best.bFound || (bForward ? k < Key(best.nFirst, best.direction) : k > Key(best.nFirst, best.direction)))
            best = match;
    }
    return best;
}

int HexDigit(QChar c)
{
    // Characters outside Latin-1 become 0 here and so are no digit.
    const char ch = c.toLatin1();
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

} // namespace

TimelineMatch FindInTimeline(const CTimelineModel& model, const QByteArray& pattern, FindDirections directions,
                             FindFrom from, bool bForward)
{
    const int nCount = std::min(model.Count(), model.Capacity());
    if (pattern.isEmpty() || nCount <= 0)
        return {};
    // Any negative position becomes -1, just below the lowest key, 0 for Tx at position 0. A
    // backward search from there finds nothing at first and wraps to the end.
    const std::int64_t nKey = from.nPosition < 0 ? -1 : Key(from.nPosition, from.direction);
    const TimelineMatch match = Nearest(model, pattern, directions, nKey, bForward, nCount);
    if (match.bFound)
        return match;
    // Round the end: from the other end of the timeline on.
    return Nearest(model, pattern, directions, bForward ? -1 : Key(nCount, ScopeDirection::Tx), bForward, nCount);
}

bool ParseFindPattern(const QString& strText, bool bHex, QByteArray& pattern, QString* pError)
{
    pattern.clear();
    if (!bHex) {
        pattern = strText.toUtf8();
        return true;
    }
    // Clears the bytes gathered so far, so a failure never leaves half a pattern. pError may be
    // null.
    auto fail = [&](const QString& strReason) {
        pattern.clear();
        if (pError)
            *pError = strReason;
        return false;
    };
    const QStringList words = strText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // Digits pair up within a word only: "0D0A" is two bytes, but "0 D" is refused. Blank text
        // passes and gives an empty pattern.
        if (word.size() % 2 != 0)
            return fail(QStringLiteral("hex bytes take two digits each"));
        for (qsizetype i = 0; i < word.size(); i += 2) {
            const int nHigh = HexDigit(word[i]);
            const int nLow = HexDigit(word[i + 1]);
            if (nHigh < 0 || nLow < 0)
                return fail(QStringLiteral("\"%1\" is not a hex byte").arg(word.mid(i, 2)));
            pattern += char(nHigh * 16 + nLow);
        }
    }
    return true;
}

std::optional<TimelinePlace> FindTimelinePlace(const CTimelineModel& model, const QString& strText)
{
    QString strValue = strText.trimmed();
    const bool bTime = strValue.endsWith(QLatin1String("ms"), Qt::CaseInsensitive);
    if (bTime)
        strValue = strValue.chopped(2).trimmed();
    bool bOk = false;
    const qulonglong nValue = strValue.toULongLong(&bOk);
    if (!bOk)
        return std::nullopt;
    if (!bTime) {
        if (nValue >= qulonglong(std::max(0, model.Count())))
            return std::nullopt;
        return TimelinePlace{int(nValue), int(nValue)};
    }
    // Checked before the cast below, which would otherwise turn 4294967297 into time 1.
    if (nValue > 0xFFFFFFFFull)
        return std::nullopt;
    std::optional<TimelinePlace> best;
    for (ScopeDirection direction : {ScopeDirection::Tx, ScopeDirection::Rx}) {
        for (int k = 0; k < model.RecordCount(direction); ++k) {
            const TimelineRecordInfo info = model.Record(direction, k);
            if (info.dwTime != std::uint32_t(nValue))
                continue;
            // Records of a direction lie in ascending position, so its first hit is its earliest.
            // The strict comparison keeps Tx when both start at the same place.
            if (!best || info.nFirst < best->nFirst)
                best = TimelinePlace{info.nFirst, info.nFirst + info.nLength - 1};
            break;
        }
    }
    return best;
}

std::vector<TimelineMatch> FindAllInTimeline(const CTimelineModel& model, const QByteArray& pattern,
                                             FindDirections directions, std::size_t nLimit, std::int64_t& nTotal)
{
    nTotal = 0;
    std::vector<TimelineMatch> matches;
    if (pattern.isEmpty())
        return matches;
    std::vector<ScopeDirection> searched;
    if (directions != FindDirections::Rx)
        searched.push_back(ScopeDirection::Tx);
    if (directions != FindDirections::Tx)
        searched.push_back(ScopeDirection::Rx);
    const int nCount = std::min(model.Count(), model.Capacity());
    for (int i = 0; i < nCount; ++i) {
        // Tx is tried before Rx at each position, so the list needs no sorting. Overlapping
        // matches count separately: AA AA occurs twice in AA AA AA.
        for (ScopeDirection direction : searched) {
            const Arrays a = ArraysOf(model, direction);
            if (!a.pData || !StartsMatch(a, pattern, i))
                continue;
            const int nLast = MatchAt(a, pattern, i);
            if (nLast < 0)
                continue;
            // Counting goes on past nLimit, so the total is complete even when the list is cut.
            ++nTotal;
            if (matches.size() < nLimit)
                matches.push_back({true, direction, i, nLast});
        }
    }
    return matches;
}
