// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal: the handler only writes a byte
// to a pipe, and a socket notifier reads it on the event loop.

#include <QObject>
#include <memory>

class QSocketNotifier;

// Set once a stop was asked for: from then on nothing asks the user
// anything (open recordings are saved under their proposed names).
bool StopIsRequested();
void SetStopRequested(bool bRequested);

// What widgets ask about a stop, so that a test can hand them its own.
class IStopState {
public:
    virtual ~IStopState() = default;
    virtual bool IsStopRequested() const = 0;
};
// The process's stop state: the one StopIsRequested() reads.
const IStopState& ProcessStopState();

class CStopSignals : public QObject {
    Q_OBJECT
public:
    explicit CStopSignals(QObject* parent = nullptr);
    ~CStopSignals() override;
    // Catches the signals from now on, before any Qt object exists; a signal
    // caught before the notifier runs is reported once an event loop runs.
    static bool InstallHandlers();
    bool IsInstalled() const { return m_bInstalled; }

Q_SIGNALS:
    void StopRequested();

private:
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    bool m_bInstalled = false;
};
