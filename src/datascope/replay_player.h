// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plays a capture's records again at the pace they were recorded, or
// faster: each record waits for its time stamp's distance from the one
// before, divided by the speed. Speed 0 gives every record at once.

#include "datascope/capture_reader.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class CReplayPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kAsFastAsPossible = 0;
    // The longest wait between two records, however far apart their time
    // stamps lie (a silence of hours, a clock that went back).
    static constexpr int kLongestWaitMs = 10000;

    using RecordSink = std::function<void(const std::uint8_t* record, int nDataLength)>;
    // deliver takes each record; restart empties what the records were given
    // to before a replay starts again from the first record.
    CReplayPlayer(RecordSink deliver, std::function<void()> restart, QObject* pParent = nullptr);

    // The capture to play; it counts as played to its end (its records were
    // shown when it was opened).
    void SetCapture(CaptureContents contents);
    bool HasCapture() const { return m_bHasCapture; }

    void SetSpeed(int nSpeed);
    int Speed() const { return m_nSpeed; }
    // From where it stands; from the first record again once at the end.
    void Play();
    void Pause();
    bool IsPlaying() const { return m_bPlaying; }
    // Pauses and gives the next record (the first one again at the end).
    void Step();
    bool AtEnd() const { return m_bAtEnd; }
    std::int64_t RecordsGiven() const { return m_nGiven; }

    // The wait before a record stamped dwNext that follows one stamped dwPrevious.
    static int WaitMs(std::uint32_t dwPrevious, std::uint32_t dwNext, int nSpeed);

Q_SIGNALS:
    void StateChanged();

private:
    void Rewind();
    bool GiveNext();
    void ScheduleNext();
    void OnTimer();

    RecordSink m_deliver;
    std::function<void()> m_restart;
    CaptureContents m_contents;
    std::unique_ptr<CCaptureRecordCursor> m_pCursor;
    CaptureRecord m_next;
    bool m_bHasNext = false;
    bool m_bHasCapture = false;
    bool m_bAtEnd = true;
    bool m_bPlaying = false;
    std::uint32_t m_dwLastTime = 0;
    std::int64_t m_nGiven = 0;
    int m_nSpeed = kAsFastAsPossible;
    QTimer m_timer;
};
