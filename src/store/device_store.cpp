// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/device_store.h"

#include "store/store_schema.h"
#include "store/store_tables.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <atomic>

namespace {

// Queues device and event changes in memory and writes them to SQLite in batches. The saving,
// forgetting, adding and pruning calls change the queue and start a single-shot timer; its timeout
// runs Flush, which lets WriteQueued put everything in one transaction and clears the queue only
// after the commit. Open has to succeed before anything is read or written. Qt keeps connections
// by name for the whole process, so each store takes a numbered name of its own.
QString NewConnectionName()
{
    static std::atomic<int> nNext{0};
    return QStringLiteral("nms-device-store-%1").arg(++nNext);
}

} // namespace

CDeviceStore::CDeviceStore(int nFlushDelayMs, int nMaxQueuedEvents, QObject* pParent)
    : QObject(pParent),
      m_nFlushDelayMs(nFlushDelayMs),
      m_nMaxQueuedEvents(qMax(1, nMaxQueuedEvents)),
      m_strConnection(NewConnectionName())
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] { Flush(); });
}

CDeviceStore::~CDeviceStore()
{
    Close();
}

QString CDeviceStore::Located(const QString& reason) const
{
    return QStringLiteral("device store %1: %2").arg(m_strPath, reason);
}

bool CDeviceStore::Open(const QString& strPath, QString& error)
{
    Close();
    m_strPath = QFileInfo(strPath).absoluteFilePath();
    const QString folder = QFileInfo(m_strPath).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) {
            error = Located(QStringLiteral("cannot make the folder %1").arg(folder));
            return false;
        }
        // Only a folder made here is narrowed to its owner; one that already existed keeps its
        // permissions.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto lock = std::make_unique<QLockFile>(m_strPath + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // a lock is stale only when its process is gone
    // Does not wait. Until the database has opened, the lock belongs to this local pointer, so
    // each failing return below releases it.
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString app;
        const bool bKnown = lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &app);
        error = Located(bKnown ? QStringLiteral("in use by another program (process %1)").arg(pid)
                               : QStringLiteral("cannot lock it (the folder may not be writable)"));
        return false;
    }
    QString reason;
    if (!OpenStoreDatabase(m_strPath, m_strConnection, reason)) {
        // OpenStoreDatabase registers the connection even when it fails, so the name is freed here
        // for the next attempt.
        QSqlDatabase::removeDatabase(m_strConnection);
        error = Located(reason);
        return false;
    }
    m_pLock = std::move(lock);
    m_bOpen = true;
    m_bWriting = true;
    return true;
}

void CDeviceStore::Close()
{
    if (!m_bOpen)
        return;
    // Must run while m_bOpen is still true, or Flush would return without writing. A failed Flush
    // starts the timer again, which is why the timer is stopped after it.
    Flush();
    m_flushTimer.stop();
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase copy left when the
        // connection is removed.
        QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_strConnection);
    m_bOpen = false;
    // Released last, so another program cannot take the file while this one still has it open.
    m_pLock.reset();
}

bool CDeviceStore::LoadDevices(std::vector<RegistryDevice>& out, QString& error)
{
    if (!m_bOpen) {
        error = QStringLiteral("device store is not open");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    QString reason;
    if (!ReadRegistryDevices(db, out, reason)) {
        error = Located(reason);
        return false;
    }
    return true;
}

bool CDeviceStore::QueryEvents(const EventQuery& query, std::vector<StoredEvent>& out, QString& error)
{
    if (!m_bOpen) {
        error = QStringLiteral("device store is not open");
        return false;
    }
    // What is queued belongs to the answer too.
    Flush();
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    QString reason;
    if (!ReadEvents(db, query, out, reason)) {
        error = Located(reason);
        return false;
    }
    return true;
}

void CDeviceStore::SaveDevice(const RegistryDevice& device)
{
    // Replaces whatever was queued for this MAC: a save followed by a forget writes only the
    // deletion.
    m_devices.insert(device.mac, device);
    Queue();
}

void CDeviceStore::ForgetDevice(const QByteArray& mac)
{
    m_devices.insert(mac, std::nullopt);
    Queue();
}

void CDeviceStore::AddEvent(const StoredEvent& event)
{
    if (int(m_events.size()) >= m_nMaxQueuedEvents) {
        m_events.erase(m_events.begin());
        ++m_nDroppedEvents;
    }
    m_events.push_back(event);
    Queue();
}

void CDeviceStore::PruneEventsBefore(qint64 beforeMs)
{
    // The latest cutoff wins, so 1000 followed by 500 stays 1000. 0 means that no pruning is
    // queued.
    m_nPruneBeforeMs = qMax(m_nPruneBeforeMs, beforeMs);
    Queue();
}

void CDeviceStore::Queue()
{
    // A running timer is not restarted. With a delay of 250 ms, changes at 0, 100 and 200 ms are
    // all written at 250 ms, and a steady stream cannot put the write off forever.
    if (m_bOpen && !m_flushTimer.isActive())
        m_flushTimer.start(m_nFlushDelayMs);
}

bool CDeviceStore::Flush()
{
    m_flushTimer.stop();
    if (!m_bOpen)
        return false;
    if (m_devices.isEmpty() && m_events.empty() && m_nPruneBeforeMs == 0)
        return true;
    QString reason;
    if (!WriteQueued(reason)) {
        // The exchange returns the previous state, so the signal goes out on the first failure
        // only.
        if (std::exchange(m_bWriting, false))
            Q_EMIT WriteFailed(Located(reason));
        // Tried again later, not at once: the cause (a full disk) rarely
        // goes away within milliseconds.
        m_flushTimer.start(qMax(m_nFlushDelayMs, 5000));
        return false;
    }
    m_devices.clear();
    m_events.clear();
    m_nPruneBeforeMs = 0;
    if (!std::exchange(m_bWriting, true))
        Q_EMIT WriteRecovered();
    return true;
}

bool CDeviceStore::WriteQueued(QString& error)
{
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    // Takes the write lock at the start, so a busy database shows up before any row is written.
    if (!ExecStatement(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    bool ok = true;
    for (auto it = m_devices.cbegin(); ok && it != m_devices.cend(); ++it)
        ok = it.value() ? WriteRegistryDevice(db, *it.value(), error) : DeleteRegistryDevice(db, it.key(), error);
    ok = ok && InsertEvents(db, m_events, error);
    int nDeleted = 0;
    // Pruning follows the inserts, so a queued event older than the cutoff goes in the same
    // transaction.
    ok = ok && (m_nPruneBeforeMs == 0 || DeleteEventsBefore(db, m_nPruneBeforeMs, nDeleted, error));
    if (ok && ExecStatement(db, QStringLiteral("COMMIT"), error))
        return true;
    QString ignored;
    // The rollback has its own error text, so the reason of the statement that failed is kept.
    ExecStatement(db, QStringLiteral("ROLLBACK"), ignored);
    return false;
}
