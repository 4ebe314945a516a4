// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The collector's HTTP side on libmicrohttpd, run from the event loop:
// GET or HEAD /metrics serves the exposition (gzip when the scraper accepts
// it), /healthz says whether devices can connect. Connections are bounded
// in number, time and request size; TLS and logins come from the web config.

#include "exposition.h"
#include "http_connection_guard.h"
#include "web_config.h"

#include <QHostAddress>
#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <microhttpd.h>

class CBasicAuth;

class CMetricsServer {
public:
    CMetricsServer(std::function<void(FleetSample&)> sample, std::function<bool()> healthy);
    ~CMetricsServer();
    CMetricsServer(const CMetricsServer&) = delete;
    CMetricsServer& operator=(const CMetricsServer&) = delete;

    // False with the system's reason.
    bool Listen(const QHostAddress& address, quint16 port, const HttpLimits& limits, const WebConfig& web,
                QString& error);
    quint16 Port() const { return m_wPort; }
    // Metrics pages held for answers not yet sent, by every server.
    static int BufferedPages();

private:
    struct Request;
    struct Page {
        MHD_Response* pResponse = nullptr;
        qint64 madeMs = 0;
    };

    static MHD_Result OnAccept(void* cls, const sockaddr* addr, socklen_t addrlen);
    static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* uploadData, std::size_t* uploadSize,
                                void** requestCls);
    static void OnCompleted(void* cls, MHD_Connection* connection, void** requestCls, MHD_RequestTerminationCode toe);
    static void OnConnection(void* cls, MHD_Connection* connection, void** socketCls,
                             MHD_ConnectionNotificationCode toe);

    // Queues the answer to a request that is never served (too large, a
    // method other than GET and HEAD, a refused client certificate).
    MHD_Result Refused(MHD_Connection* connection, const char* url, const char* method, Request& request);
    MHD_Result Answer(MHD_Connection* connection, const char* url, Request& request);
    // Whether the request may go on; false when an answer was queued (in
    // result) or the login is being checked.
    bool Authorized(MHD_Connection* connection, Request& request, MHD_Result& result);
    bool ClientCertificateAccepted(MHD_Connection* connection) const;
    MHD_Result QueueMetrics(MHD_Connection* connection);
    MHD_Response* MakePage(bool bGzip);
    void Run();
    void ShutExpired();

    std::function<void(FleetSample&)> m_sample;
    std::function<bool()> m_healthy;
    WebConfig m_web;
    std::unique_ptr<CHttpConnectionGuard> m_pGuard;
    std::unique_ptr<CBasicAuth> m_pAuth;
    MHD_Daemon* m_pDaemon = nullptr;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    QSet<MHD_Connection*> m_suspended;
    Page m_pages[2]; // identity, gzip
    double m_lastScrapeSeconds = -1;
    QTimer m_runTimer;
    QTimer m_deadlineTimer;
    QTimer m_trimTimer;
    quint16 m_wPort = 0;
    bool m_bRunAgain = false;
    bool m_bStopping = false;
};
