#pragma once
// The collector's HTTP side: GET /metrics serves the exposition (gzip when
// the scraper accepts it), GET /healthz says whether devices can connect.

#include <QHostAddress>
#include <QHttpServer>
#include <QString>
#include <functional>

class CMetricsServer {
public:
    CMetricsServer(std::function<QByteArray()> exposition, std::function<bool()> healthy);
    // False with the system's reason.
    bool Listen(const QHostAddress& address, quint16 port, QString& error);
    quint16 Port() const { return m_wPort; }

private:
    std::function<QByteArray()> m_exposition;
    std::function<bool()> m_healthy;
    QHttpServer m_server;
    quint16 m_wPort = 0;
};
