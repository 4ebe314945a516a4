#include "metrics_server.h"

#include "exposition.h"
#include "gzip_body.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>

CMetricsServer::CMetricsServer(std::function<QByteArray()> exposition, std::function<bool()> healthy)
    : m_exposition(std::move(exposition)), m_healthy(std::move(healthy))
{
    m_server.route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get,
                   [this](const QHttpServerRequest& request) {
                       QByteArray body = m_exposition();
                       const bool gzip = AcceptsGzip(request.value("Accept-Encoding"));
                       QByteArray packed = gzip ? GzipCompress(body) : QByteArray();
                       QHttpServerResponse response(kExpositionContentType, packed.isEmpty() ? body : packed);
                       if (!packed.isEmpty())
                           response.setHeader("Content-Encoding", "gzip");
                       return response;
                   });
    m_server.route(QStringLiteral("/healthz"), QHttpServerRequest::Method::Get, [this] {
        if (m_healthy())
            return QHttpServerResponse("text/plain; charset=utf-8", "ok\n");
        return QHttpServerResponse("text/plain; charset=utf-8", "not listening for devices\n",
                                   QHttpServerResponse::StatusCode::ServiceUnavailable);
    });
}

bool CMetricsServer::Listen(const QHostAddress& address, quint16 port, QString& error)
{
    auto* tcp = new QTcpServer(&m_server);
    if (!tcp->listen(address, port)) {
        error = tcp->errorString();
        delete tcp;
        return false;
    }
    m_wPort = tcp->serverPort();
    m_server.bind(tcp);
    return true;
}
