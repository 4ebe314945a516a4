// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics_server.h"

#include "gzip_body.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A full fleet's page takes some megabytes for a moment; the allocator keeps
// freed memory for reuse unless asked to give it back.
constexpr int kTrimDelayMs = 1000;

} // namespace

CMetricsServer::CMetricsServer(std::function<void(FleetSample&)> sample, std::function<bool()> healthy)
    : m_sample(std::move(sample)), m_healthy(std::move(healthy))
{
    m_server.route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get,
                   [this](const QHttpServerRequest& request) { return Metrics(request); });
    m_server.route(QStringLiteral("/healthz"), QHttpServerRequest::Method::Get, [this] {
        if (m_healthy())
            return QHttpServerResponse("text/plain; charset=utf-8", "ok\n");
        return QHttpServerResponse("text/plain; charset=utf-8", "not listening for devices\n",
                                   QHttpServerResponse::StatusCode::ServiceUnavailable);
    });
    m_trimTimer.setSingleShot(true);
    m_trimTimer.setInterval(kTrimDelayMs);
#ifdef __GLIBC__
    QObject::connect(&m_trimTimer, &QTimer::timeout, [] { malloc_trim(0); });
#endif
}

QHttpServerResponse CMetricsServer::Metrics(const QHttpServerRequest& request)
{
    m_trimTimer.start();
    FleetSample fleet;
    m_sample(fleet);
    if (AcceptsGzip(request.value("Accept-Encoding"))) {
        QByteArray packed = GzipCompressParts(
            kExpositionParts, [&fleet](int nPart, QByteArray& out) { WriteExpositionPart(fleet, nPart, out); });
        if (!packed.isEmpty()) {
            QHttpServerResponse response(kExpositionContentType, std::move(packed));
            response.setHeader("Content-Encoding", "gzip");
            return response;
        }
    }
    QByteArray page;
    WriteExposition(fleet, page);
    return QHttpServerResponse(kExpositionContentType, std::move(page));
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
