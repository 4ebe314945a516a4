#pragma once
// Event-driven TCP socket in the manner of an asynchronous Windows socket:
// one object is either a listening socket or a connection, and the owner
// learns of incoming data, a peer's close and pending connections through
// the overridable On* notifications, all on the GUI thread.

#include <QObject>
#include <QString>
#include <cstdint>

class QTcpServer;
class QTcpSocket;

class CAsyncSocket : public QObject {
    Q_OBJECT
public:
    // Bytes Qt may hold per connection before it stops reading from the
    // kernel, so a flooding peer cannot grow memory without limit.
    static constexpr qint64 kReadBufferLimit = 64 * 1024;

    explicit CAsyncSocket(QObject* parent = nullptr);
    ~CAsyncSocket() override;

    // Listening side: Create binds on any local address, Listen starts it.
    bool Create(quint16 port);
    bool Listen(int backlog);
    // Takes the oldest pending connection into `target` (closing whatever
    // it held). False when none is pending.
    bool Accept(CAsyncSocket& target);

    // Connection side. Receive returns the bytes read, 0 when none are
    // waiting, -1 when the socket is not connected.
    qint64 Receive(void* buffer, qint64 maxLength);
    qint64 Send(const void* data, qint64 length);
    // Closes the socket without raising OnClose.
    void Close();

    bool IsOpen() const;
    // The system's reason for the last failed Create or Listen.
    QString LastErrorText() const { return m_strLastError; }
    quint16 LocalPort() const;

protected:
    virtual void OnReceive(int nErrorCode) {}
    virtual void OnClose(int nErrorCode) {}
    virtual void OnAccept(int nErrorCode) {}

private:
    void Attach(QTcpSocket* socket);
    void PostReceiveNotification();

    QTcpServer* m_pServer = nullptr;
    QTcpSocket* m_pSocket = nullptr;
    quint16 m_wPort = 0;
    // Changes with every new connection, so a notification posted for an
    // earlier connection is dropped.
    quint32 m_dwGeneration = 0;
    QString m_strLastError;
};
