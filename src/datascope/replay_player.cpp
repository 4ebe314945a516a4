// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/replay_player.h"

// Replays a capture record by record on one single-shot timer. m_next holds the record after the
// last one delivered, so GiveNext can hand out a record at once and ScheduleNext knows the stamp
// to wait for. Play arms the timer through ScheduleNext, then OnTimer delivers and arms it again
// until the records run out or m_bPlaying is cleared.
CReplayPlayer::CReplayPlayer(RecordSink deliver, std::function<void()> restart, QObject* pParent)
    : QObject(pParent), m_deliver(std::move(deliver)), m_restart(std::move(restart))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CReplayPlayer::OnTimer);
}

void CReplayPlayer::SetCapture(CaptureContents contents)
{
    Pause();
    // The cursor was made from the old contents, so it goes before they are replaced.
    m_pCursor.reset();
    m_contents = std::move(contents);
    m_bHasCapture = true;
    // Standing at the end makes the next Play or Step call Rewind, which creates the new cursor.
    m_bAtEnd = true;
    m_bHasNext = false;
    Q_EMIT StateChanged();
}

void CReplayPlayer::SetSpeed(int nSpeed)
{
    m_nSpeed = std::max(0, nSpeed);
    // The wait under way was reckoned with the old speed; it starts over in full at the new one.
    if (m_bPlaying) {
        m_timer.stop();
        ScheduleNext();
    }
}

int CReplayPlayer::WaitMs(std::uint32_t dwPrevious, std::uint32_t dwNext, int nSpeed)
{
    if (nSpeed <= kAsFastAsPossible)
        return 0;
    // Unsigned subtraction spans the clock's wrap: 0xFFFFFFF0 to 0x10 is 32 ms.
    const std::uint32_t dwGap = dwNext - dwPrevious;
    // A clock that went back (a reconnection, the made-up closing records)
    // does not wait.
    if (dwGap >= 0x80000000u)
        return 0;
    // 5000 ms at speed 10 waits 500 ms; 60000 ms at speed 1 is cut to 10000.
    return int(std::min<std::uint64_t>(dwGap / std::uint32_t(nSpeed), kLongestWaitMs));
}

void CReplayPlayer::Rewind()
{
    m_pCursor = std::make_unique<CCaptureRecordCursor>(m_contents);
    m_bHasNext = m_pCursor->Next(m_next);
    m_bAtEnd = !m_bHasNext;
    m_nGiven = 0;
    // The first record counts as its own predecessor, so it comes without a wait.
    if (m_bHasNext)
        m_dwLastTime = m_next.head.timeStamp;
    if (m_restart)
        m_restart();
}

bool CReplayPlayer::GiveNext()
{
    if (!m_bHasNext)
        return false;
    // Copied because Next overwrites m_next. The state moves on before the delivery, so a sink
    // that asks sees this record as given.
    const CaptureRecord record = m_next;
    m_dwLastTime = record.head.timeStamp;
    m_bHasNext = m_pCursor->Next(m_next);
    m_bAtEnd = !m_bHasNext;
    ++m_nGiven;
    m_deliver(record.pRecord, record.head.dataLength);
    return true;
}

void CReplayPlayer::Play()
{
    if (!m_bHasCapture || m_bPlaying)
        return;
    if (m_bAtEnd)
        Rewind();
    m_bPlaying = true;
    Q_EMIT StateChanged();
    ScheduleNext();
}

void CReplayPlayer::Pause()
{
    m_timer.stop();
    if (!m_bPlaying)
        return;
    m_bPlaying = false;
    Q_EMIT StateChanged();
}

void CReplayPlayer::Step()
{
    if (!m_bHasCapture)
        return;
    Pause();
    if (m_bAtEnd)
        Rewind();
    GiveNext();
    Q_EMIT StateChanged();
}

void CReplayPlayer::ScheduleNext()
{
    if (!m_bPlaying)
        return;
    if (m_nSpeed == kAsFastAsPossible) {
        // m_bPlaying is tested each round because the sink may call Pause.
        while (m_bPlaying && GiveNext()) {
        }
    }
    if (!m_bHasNext) {
        m_bPlaying = false;
        Q_EMIT StateChanged();
        return;
    }
    m_timer.start(WaitMs(m_dwLastTime, m_next.head.timeStamp, m_nSpeed));
}

void CReplayPlayer::OnTimer()
{
    // A pause from the sink in the fast loop still lets ScheduleNext arm the timer; that shot ends
    // here.
    if (!m_bPlaying)
        return;
    GiveNext();
    ScheduleNext();
}
