// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The collector's HTTP side: GET /metrics serves the exposition (gzip when
// the scraper accepts it), GET /healthz says whether devices can connect.

#include "exposition.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QString>
#include <QTimer>
#include <functional>

class CMetricsServer {
public:
    CMetricsServer(std::function<void(FleetSample&)> sample, std::function<bool()> healthy);
    // False with the system's reason.
    bool Listen(const QHostAddress& address, quint16 port, QString& error);
    quint16 Port() const { return m_wPort; }

private:
    QHttpServerResponse Metrics(const QHttpServerRequest& request);

    std::function<void(FleetSample&)> m_sample;
    std::function<bool()> m_healthy;
    QHttpServer m_server;
    QTimer m_trimTimer;
    quint16 m_wPort = 0;
};
