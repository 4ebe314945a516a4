// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Event-driven TCP socket in the manner of an asynchronous Windows socket:
// one object is either a listening socket or a connection, and the owner
// learns of incoming data, a peer's close and pending connections through
// the overridable On* notifications, all on the GUI thread.
//
// It sits directly on a non-blocking system socket, watched with the
// thread's other sockets in one epoll set (socket_set.h): no bytes are buffered in the process (the kernel's
// receive buffer, capped at kReadBufferLimit, holds what is not read yet),
// which keeps an idle connection to a few kilobytes. As with Windows
// Sockets, a receive or accept notification is not repeated until the
// owner has called Receive (or Accept until none is left), and is repeated
// after that while bytes or connections are still waiting. A small receive
// (under a quarter of the buffer) that took everything waiting is followed
// by the next notification no sooner than the socket set's pace
// (socket_set.h), so a trickling connection is read in batches rather than
// piece by piece.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

class CAsyncSocket : public QObject {
    Q_OBJECT
public:
    // Receive buffer asked of the kernel per connection, so a flooding peer
    // cannot grow memory without limit (Linux books twice this size).
    static constexpr int kReadBufferLimit = 64 * 1024;
    // Bytes a connection may have waiting to be sent; beyond it, a send fails.
    static constexpr int kSendQueueLimit = 64 * 1024;
    // A read shorter than this part of the buffer asked for is paced.
    static constexpr int kPacedReadDivisor = 4;
    // Pause of accepting while the process or system has no descriptor left.
    static constexpr int kAcceptBackoffMs = 1000;

    explicit CAsyncSocket(QObject* parent = nullptr);
    ~CAsyncSocket() override;

    // Listening side: Create binds on any local address (IPv6 and IPv4),
    // Listen starts it.
    bool Create(quint16 port);
    bool Listen(int backlog);
    // Takes the oldest pending connection into `target` (closing whatever
    // it held). False when none is pending, or when no descriptor is left
    // or the connection cannot be watched (it is closed, LastErrorText says
    // why): then accepting pauses for a moment instead of being retried at
    // once. The owner calls it until it returns false; only then is a
    // pending connection reported again.
    bool Accept(CAsyncSocket& target);
    // Takes over the connection of `from` (which is left closed). False when
    // it cannot be watched: it is closed then, LastErrorText says why.
    bool TakeConnection(CAsyncSocket& from);

    // Connection side. Receive returns the bytes read, 0 when none are
    // waiting or the peer closed, -1 when the socket is not open or failed.
    // A read that finds the peer's close or a failure raises OnClose, once
    // per connection.
    qint64 Receive(void* buffer, qint64 maxLength);
    // For an owner that cannot read now (its handling of earlier bytes is
    // still running): raises OnClose when the peer closed and nothing is
    // left to read; bytes still waiting stay for the next Receive, and the
    // socket is quiet until then.
    void ProbeForClose();
    // Sends without blocking; returns the bytes taken or -1. What the
    // kernel does not take at once is queued and sent in order as the peer
    // reads, so a command never goes out in part; -1 when the socket is not
    // open or the queue would pass kSendQueueLimit (nothing is queued then).
    qint64 Send(const void* data, qint64 length);
    qint64 QueuedSendBytes() const { return m_baSendQueue.size(); }
    // Closes the socket without raising OnClose.
    void Close();

    bool IsOpen() const { return m_hSocket >= 0; }
    // The connection's peer; null when not connected.
    QHostAddress PeerAddress() const;
    int Handle() const { return m_hSocket; }
    // The system's reason for the last failed Create, Listen, Accept or
    // TakeConnection.
    QString LastErrorText() const { return m_strLastError; }
    quint16 LocalPort() const;
    // "a.b.c.d:port" of the connection's peer; empty when not connected.
    QString PeerAddressText() const;

protected:
    virtual void OnReceive(int nErrorCode) {}
    virtual void OnClose(int nErrorCode) {}
    virtual void OnAccept(int nErrorCode) {}

private:
    bool Attach(int hSocket);
    bool Watch();
    void OnReadable();
    void OnWritable();
    void OnAcceptable();
    void ReenableNotifier();
    void SetNotifying(bool bOn);
    void ReportClose(int nError);
    bool Fail();
    void PauseAccepting();

    int m_hSocket = -1;
    bool m_bListening = false;
    bool m_bWatched = false;       // registered in the thread's socket set
    bool m_bCloseReported = false; // OnClose raised for this connection
    QByteArray m_baSendQueue;
    std::unique_ptr<QTimer> m_pAcceptBackoff;
    QString m_strLastError;
    mutable QString m_strPeer; // PeerAddressText of the current connection, once asked
};
