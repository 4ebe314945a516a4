// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics_server.h"

#include "basic_auth.h"
#include "gzip_body.h"
#include "process_metrics.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <gnutls/gnutls.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A full fleet's page takes some megabytes for a moment; the allocator keeps
// freed memory for reuse unless asked to give it back.
constexpr int kTrimDelayMs = 1000;
// This timeout counts silence, so a client that sends a byte now and then never reaches it; the
// guard's deadlines cover that case.
constexpr int kIdleTimeoutSeconds = 10;
// Request line and header fields; larger requests are answered 431. The
// connection's memory pool holds the header and the answer's head.
constexpr std::size_t kMaxRequestHeader = 8 * 1024;
// Three times the header limit, which leaves room to take in a header somewhat over 8 KiB and let
// Refused answer it.
constexpr std::size_t kConnectionMemory = 24 * 1024;
// Scrapes that come this close together share one page. Clients that do not
// read their answer keep a page alive; past this many live pages every
// scrape gets the newest one, so they cannot make memory grow.
constexpr qint64 kPageFreshMs = 1000;
// Counts plain and gzip pages together, including those that m_pages holds for reuse.
constexpr int kMaxLivePages = 6;
constexpr int kLogLinesPerMinute = 10;

int g_nLivePages = 0; // pages handed to libmicrohttpd and not yet freed (event loop thread)

// libmicrohttpd calls this when the last reference to a page's response is gone, be it the one in
// m_pages or a connection still sending. It pairs with the increment in MakePage.
void FreePage(void* pData)
{
    std::free(pData);
    --g_nLivePages;
}

const char kTextPlain[] = "text/plain; charset=utf-8";

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Gives the raw address in network order, 4 or 16 bytes, as the key for the guard's per-address
// count. A null pointer or another address family gives an empty array.
QByteArray AddressBytes(const sockaddr* addr)
{
    if (addr && addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        return QByteArray(reinterpret_cast<const char*>(&in->sin_addr), sizeof in->sin_addr);
    }
    if (addr && addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        const QByteArray bytes(reinterpret_cast<const char*>(&in6->sin6_addr), sizeof in6->sin6_addr);
        // An IPv4 client of a dual-stack socket counts as that IPv4 address.
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) ? bytes.right(4) : bytes;
    }
    return {};
}

// The listening socket, made here so a failure has the system's reason.
int OpenListenSocket(const QHostAddress& address, quint16 port, QString& error)
{
    // Large enough for either family, and zeroed so that fields not set below, such as the IPv6
    // scope, are 0.
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool bV6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (bV6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR raw = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, raw.c, sizeof raw.c);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        // toIPv4Address returns a number in host order, hence htonl; the IPv6 bytes above are in
        // network order already and are copied as they are.
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    const int fd = ::socket(bV6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // Lets a restarted collector bind its port while connections of the previous run are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The IPv6 socket leaves the same port free for IPv4.
    if (bV6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 || ::listen(fd, 128) != 0) {
        // errno is read before close, which could overwrite it.
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// Asks the system for the bound port, which differs from the requested one when that was 0.
// Returns 0 on failure.
quint16 LocalPort(int fd)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return 0;
    return storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

// libmicrohttpd's messages on stderr, a few a minute at most: a client
// cannot fill the journal.
void LogMessage(void*, const char* szFormat, va_list args)
{
    static qint64 windowStartMs = 0;
    static int nLines = 0;
    const qint64 now = NowMs();
    if (now - windowStartMs >= 60000) {
        windowStartMs = now;
        nLines = 0;
    }
    if (++nLines > kLogLinesPerMinute)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, szFormat, args);
    const std::size_t length = std::strlen(text);
    // A message longer than 511 bytes was cut and may have lost its line feed, so one is added
    // whenever the text does not end in it.
    std::fprintf(stderr, "tavimoor-collector: http: %s%s", text, length && text[length - 1] == '\n' ? "" : "\n");
}

// Called once per header field, adding to the size_t behind cls. "Host" with the value "a" counts
// 4 + 1 + 4 = 9 bytes. MHD_YES asks for the next field.
MHD_Result AddHeaderSize(void* cls, MHD_ValueKind, const char*, std::size_t keySize, const char*, std::size_t valueSize)
{
    *static_cast<std::size_t*>(cls) += keySize + valueSize + 4; // ": " and CRLF
    return MHD_YES;
}

// The text is neither copied nor freed by libmicrohttpd, so it must outlive the answer; callers
// pass string literals. MHD_NO, when no response can be made, makes the library close the
// connection.
MHD_Result QueueText(MHD_Connection* connection, unsigned nStatus, const char* szText, const char* szAllow = nullptr)
{
    MHD_Response* response = MHD_create_response_from_buffer(std::strlen(szText), const_cast<char*>(szText),
                                                             MHD_RESPMEM_PERSISTENT);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kTextPlain);
    if (szAllow)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, szAllow);
    const MHD_Result result = MHD_queue_response(connection, nStatus, response);
    // Drops this function's reference only; a queued response is kept by the connection until it
    // is sent.
    MHD_destroy_response(response);
    return result;
}

} // namespace

// State of one request, carried in requestCls from the first OnRequest call to OnCompleted, which
// deletes it. The login goes from Unchecked to Pending while a check runs and then to Good or Bad,
// where a later call picks it up.
struct CMetricsServer::Request {
    enum class Login { Unchecked, Pending, Good, Bad };
    Login login = Login::Unchecked;
    // Set once an answer has been chosen; further calls for the same request then only discard
    // body data.
    bool bAnswered = false;
};

// Only stores the callbacks and wires the timers; nothing is served until Listen. sample is called
// for each page made, healthy for each /healthz answer.
CMetricsServer::CMetricsServer(std::function<void(FleetSample&)> sample, std::function<bool()> healthy)
    : m_sample(std::move(sample)), m_healthy(std::move(healthy))
{
    m_runTimer.setSingleShot(true);
    QObject::connect(&m_runTimer, &QTimer::timeout, [this] { Run(); });
    // Deadlines are checked once a second, so a connection can outlast its own by about that long.
    m_deadlineTimer.setInterval(1000);
    QObject::connect(&m_deadlineTimer, &QTimer::timeout, [this] { ShutExpired(); });
    m_trimTimer.setSingleShot(true);
    m_trimTimer.setInterval(kTrimDelayMs);
#ifdef __GLIBC__
    QObject::connect(&m_trimTimer, &QTimer::timeout, [] { malloc_trim(0); });
#endif
}

int CMetricsServer::BufferedPages()
{
    return g_nLivePages;
}

CMetricsServer::~CMetricsServer()
{
    // Pending login checks are dropped with their object; the connections
    // they hold are resumed so the daemon can close them.
    m_bStopping = true;
    m_pAuth.reset();
    // The notifier watches the daemon's epoll descriptor and must go before MHD_stop_daemon closes
    // it.
    m_pNotifier.reset();
    if (m_pDaemon) {
        for (MHD_Connection* connection : std::as_const(m_suspended))
            MHD_resume_connection(connection);
        m_suspended.clear();
        MHD_stop_daemon(m_pDaemon);
    }
    // Releases the references kept for reuse, which frees pages that no connection holds any more.
    for (Page& page : m_pages) {
        if (page.pResponse)
            MHD_destroy_response(page.pResponse);
    }
}

// Builds what the daemon's callbacks use (login check and guard) before starting the daemon, then
// ties its epoll descriptor to the Qt event loop. The web config is copied into m_web because the
// TLS options below point into its buffers.
bool CMetricsServer::Listen(const QHostAddress& address, quint16 port, const HttpLimits& limits, const WebConfig& web,
                            QString& error)
{
    m_web = web;
    m_pAuth = std::make_unique<CBasicAuth>(m_web.users);
    // libmicrohttpd refuses past its own limit; the guard keeps a few below
    // it so that shut connections still closing do not lock clients out.
    HttpLimits guarded = limits;
    // A limit of 1024 gives 64 spare places and a guard total of 960. A limit of 8 gives 4 and 4,
    // and very small limits still leave the guard 1.
    const int nSpare = std::max(4, limits.nTotal / 16);
    guarded.nTotal = std::max(1, limits.nTotal - nSpare);
    m_pGuard = std::make_unique<CHttpConnectionGuard>(guarded);

    const int fd = OpenListenSocket(address, port, error);
    if (fd < 0)
        return false;
    // No threading flag is set, so the daemon works only inside MHD_run and its callbacks run on
    // the event loop's thread. That is why the guard and the page count need no lock.
    unsigned flags = MHD_USE_EPOLL | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME;
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        flags |= MHD_USE_IPv6;
    if (m_web.bTls)
        flags |= MHD_USE_TLS;
    // The logger comes first so that messages about the options after it already go through
    // LogMessage.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_EXTERNAL_LOGGER, intptr_t(&LogMessage), nullptr},
        {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, limits.nTotal, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(kConnectionMemory), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&CMetricsServer::OnCompleted), this},
        {MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&CMetricsServer::OnConnection), this},
    };
    // These options take zero-terminated strings, which QByteArray::data() provides. The client CA
    // is passed only when there is one.
    if (m_web.bTls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, m_web.certPem.data()});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, m_web.keyPem.data()});
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, m_web.tlsPriorities.data()});
        if (!m_web.clientCaPem.isEmpty())
            options.push_back({MHD_OPTION_HTTPS_MEM_TRUST, 0, m_web.clientCaPem.data()});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    m_pDaemon = MHD_start_daemon(flags, 0, &CMetricsServer::OnAccept, this, &CMetricsServer::OnRequest, this,
                                 MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    // Without a daemon the socket still belongs to this function; after a successful start the
    // daemon closes it.
    if (!m_pDaemon) {
        ::close(fd);
        error = QStringLiteral("the HTTP server did not start");
        return false;
    }
    m_wPort = LocalPort(fd);
    // The epoll descriptor turns readable when a socket of the daemon has something to do, so one
    // notifier covers the listener and the connections.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_pDaemon, MHD_DAEMON_INFO_EPOLL_FD);
    m_pNotifier = std::make_unique<QSocketNotifier>(info->epoll_fd, QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { Run(); });
    return true;
}

// Gives the daemon one turn and plans the next. It is called for socket events, by both timers and
// after a login check.
void CMetricsServer::Run()
{
    // Cleared before MHD_run, because OnAccept and OnConnection set it during that call.
    m_bRunAgain = false;
    MHD_run(m_pDaemon);
    // A connection shut or closed in this run frees a place that the daemon
    // takes up (its listening socket, closing the shut ones) only in its next
    // run, and no socket event may come for that.
    MHD_UNSIGNED_LONG_LONG timeoutMs = 0;
    // Three cases: run again on the next turn of the event loop, run at the daemon's own timeout,
    // or wait for a socket event. The cap of 60000 ms also keeps the 64-bit timeout within an int.
    if (m_bRunAgain)
        m_runTimer.start(0);
    else if (MHD_get_timeout(m_pDaemon, &timeoutMs) == MHD_YES)
        m_runTimer.start(int(std::min<MHD_UNSIGNED_LONG_LONG>(timeoutMs, 60000)));
    else
        m_runTimer.stop();
    // isActive is tested because start would restart the interval, and frequent runs could then
    // put the deadline check off without end. With no connection open the timer stops, so an idle
    // collector is not woken every second.
    if (m_pGuard->OpenCount() > 0 && !m_deadlineTimer.isActive())
        m_deadlineTimer.start();
    else if (m_pGuard->OpenCount() == 0)
        m_deadlineTimer.stop();
}

// Shutting the socket down makes libmicrohttpd see the end of the
// connection and close it in its own time; the descriptor stays its own.
void CMetricsServer::ShutExpired()
{
    for (const int fd : m_pGuard->Expired(NowMs()))
        ::shutdown(fd, SHUT_RDWR);
    // Lets the daemon notice the shut sockets now instead of at its next event.
    Run();
}

// Decides before the connection exists for the guard; OnConnection registers it afterwards. The
// sockets in toShut are shut even when the client is refused, because Admit has already marked
// them as shut.
MHD_Result CMetricsServer::OnAccept(void* cls, const sockaddr* addr, socklen_t)
{
    auto* self = static_cast<CMetricsServer*>(cls);
    std::vector<int> toShut;
    const bool admitted = self->m_pGuard->Admit(AddressBytes(addr), toShut);
    for (const int fd : toShut)
        ::shutdown(fd, SHUT_RDWR);
    // Combined with the old value so that a request made earlier in the same run is not lost.
    self->m_bRunAgain = self->m_bRunAgain || !toShut.empty();
    return admitted ? MHD_YES : MHD_NO;
}

// Keeps the guard's map in step with the daemon, with the connection pointer as key. The entry
// must go on close, since a later connection may get the same pointer.
void CMetricsServer::OnConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode toe)
{
    auto* self = static_cast<CMetricsServer*>(cls);
    if (toe == MHD_CONNECTION_NOTIFY_CLOSED) {
        self->m_pGuard->Closed(connection);
        self->m_bRunAgain = true;
        return;
    }
    const MHD_ConnectionInfo* fdInfo = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* addressInfo = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    self->m_pGuard->Opened(connection, fdInfo ? fdInfo->connect_fd : -1,
                           addressInfo ? AddressBytes(addressInfo->client_addr) : QByteArray(), NowMs());
}

// Ends a request whether it was answered or broken off. RequestEnded then starts the header
// deadline for the next request on a kept-alive connection.
void CMetricsServer::OnCompleted(void* cls, MHD_Connection* connection, void** requestCls, MHD_RequestTerminationCode)
{
    auto* self = static_cast<CMetricsServer*>(cls);
    delete static_cast<Request*>(*requestCls);
    *requestCls = nullptr;
    self->m_pGuard->RequestEnded(connection, NowMs());
}

// libmicrohttpd calls this several times for one request. For a plain GET the first call creates
// the Request and runs Refused, and the second reaches Answer. After a suspended login check
// another call comes and finds the result in request.login.
MHD_Result CMetricsServer::OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                     const char*, const char*, std::size_t* uploadSize, void** requestCls)
{
    auto* self = static_cast<CMetricsServer*>(cls);
    if (self->m_bStopping)
        return MHD_NO; // a connection resumed for the end is only closed
    auto* request = static_cast<Request*>(*requestCls);
    if (!request) {
        // The header is in: refuse what will never be served at once (the
        // connection closes after such an answer); answer the rest once a
        // body, if any, has been read, so the connection can stay open.
        request = new Request;
        *requestCls = request;
        self->m_pGuard->RequestStarted(connection, NowMs());
        return self->Refused(connection, url, method, *request);
    }
    if (*uploadSize > 0 || request->bAnswered) {
        *uploadSize = 0; // a body nobody asked for is dropped
        return MHD_YES;
    }
    return self->Answer(connection, url, *request);
}

// Checks that need only the header, in the order size, method, client certificate. It queues an
// answer for the first that fails, or returns MHD_YES with nothing queued to let the request go
// on.
MHD_Result CMetricsServer::Refused(MHD_Connection* connection, const char* url, const char* method, Request& request)
{
    // The 12 are two spaces, "HTTP/1.1" and CRLF: "GET /metrics HTTP/1.1" comes to 3 + 8 + 12 = 23
    // bytes.
    std::size_t nHeader = std::strlen(method) + std::strlen(url) + 12; // request line
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &AddHeaderSize, &nHeader);
    // Set in advance for the early returns below and taken back when no check refuses.
    request.bAnswered = true;
    if (nHeader > kMaxRequestHeader)
        return QueueText(connection, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "request header too large\n");
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
        return QueueText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD\n", "GET, HEAD");
    if (!ClientCertificateAccepted(connection))
        return QueueText(connection, MHD_HTTP_FORBIDDEN, "client certificate refused\n");
    request.bAnswered = false;
    return MHD_YES;
}

// The login is checked before the path, so /healthz and unknown paths need it too. When Authorized
// returns false, result already holds what the handler has to return.
MHD_Result CMetricsServer::Answer(MHD_Connection* connection, const char* url, Request& request)
{
    MHD_Result result = MHD_YES;
    if (!Authorized(connection, request, result))
        return result;
    request.bAnswered = true;
    if (std::strcmp(url, "/metrics") == 0)
        return QueueMetrics(connection);
    if (std::strcmp(url, "/healthz") == 0)
        return m_healthy() ? QueueText(connection, MHD_HTTP_OK, "ok\n")
                           : QueueText(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "not listening for devices\n");
    return QueueText(connection, MHD_HTTP_NOT_FOUND, "not found\n");
}

// Applies the client certificate mode after the TLS handshake. None and Request let everyone pass,
// RequireAny wants a certificate but does not verify it, and the remaining modes verify one that
// was given. Without a certificate only VerifyIfGiven passes among the modes that reach the
// session.
bool CMetricsServer::ClientCertificateAccepted(MHD_Connection* connection) const
{
    const ClientAuth mode = m_web.clientAuth;
    if (!m_web.bTls || mode == ClientAuth::None || mode == ClientAuth::Request)
        return true;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (!info || !info->tls_session)
        return false;
    const auto session = static_cast<gnutls_session_t>(info->tls_session);
    unsigned nCerts = 0;
    const bool bGiven = gnutls_certificate_get_peers(session, &nCerts) != nullptr && nCerts > 0;
    if (!bGiven)
        return mode == ClientAuth::VerifyIfGiven;
    if (mode == ClientAuth::RequireAny)
        return true;
    unsigned status = 0;
    // Both tests are needed: the return value says that the verification ran, and a status of 0
    // that it found nothing wrong with the certificate.
    return gnutls_certificate_verify_peers2(session, &status) == GNUTLS_E_SUCCESS && status == 0;
}

// True lets the request go on. False means either that a 401 was queued or that the connection is
// suspended while CBasicAuth checks the password; result then carries the value for libmicrohttpd.
bool CMetricsServer::Authorized(MHD_Connection* connection, Request& request, MHD_Result& result)
{
    if (!m_pAuth->Enabled() || request.login == Request::Login::Good)
        return true;
    const auto refuse = [&] {
        static const char kText[] = "unauthorized\n";
        MHD_Response* response = MHD_create_response_from_buffer(sizeof kText - 1, const_cast<char*>(kText),
                                                                 MHD_RESPMEM_PERSISTENT);
        result = response ? MHD_queue_basic_auth_fail_response(connection, "tavimoor-collector", response) : MHD_NO;
        if (response)
            MHD_destroy_response(response);
        request.bAnswered = true;
        return false;
    };
    if (request.login == Request::Login::Bad)
        return refuse();
    char* password = nullptr;
    char* user = MHD_basic_auth_get_username_password(connection, &password);
    const QByteArray baUser(user ? user : "");
    const QByteArray baPassword(password ? password : "");
    const bool bGiven = user && password;
    MHD_free(user);
    if (password) {
        // The library's copy of the password is overwritten before its memory goes back to the
        // heap.
        std::memset(password, 0, std::strlen(password));
        MHD_free(password);
    }
    if (!bGiven)
        return refuse(); // no credentials: the ordinary first request of a browser
    // A pair the checker already knows is accepted at once, without suspending the connection.
    if (m_pAuth->IsKnownGood(baUser, baPassword))
        return true;
    const MHD_ConnectionInfo* addressInfo = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const QByteArray address = addressInfo ? AddressBytes(addressInfo->client_addr) : QByteArray();
    // State, suspension and the entry in m_suspended are in place before Verify is called, because
    // its callback relies on them.
    request.login = Request::Login::Pending;
    MHD_suspend_connection(connection);
    m_suspended.insert(connection);
    // The request pointer stays valid while the connection is suspended, since OnCompleted does
    // not run for it then. The destructor drops the pending checks before it resumes connections.
    m_pAuth->Verify(baUser, baPassword, address, [this, connection, pRequest = &request](bool ok) {
        pRequest->login = ok ? Request::Login::Good : Request::Login::Bad;
        m_suspended.remove(connection);
        MHD_resume_connection(connection);
        // A resumed connection is taken up in the next MHD_run, so one is started here.
        Run();
    });
    result = MHD_YES;
    return false;
}

// Samples the fleet once, writes the page from that sample and wraps it in a response. The caller
// owns the returned reference; null means that memory or the response could not be had.
MHD_Response* CMetricsServer::MakePage(bool bGzip)
{
    QElapsedTimer timer;
    timer.start();
    // Restarts the delay, so memory is trimmed only after a second without a new page.
    m_trimTimer.start();
    FleetSample fleet;
    m_sample(fleet);
    const ProcessSample process = ReadProcessSample();
    // A page cannot contain its own duration, so it reports that of the page made before it.
    const double lastScrape = m_lastScrapeSeconds;
    // Parts 0 to 6 come from the fleet and part 7 from the process. With gzip they run on several
    // threads at once, so this lambda only reads what it captures.
    const auto makePart = [&](int nPart, QByteArray& out) {
        if (nPart < kExpositionParts)
            WriteExpositionPart(fleet, nPart, out);
        else
            WriteProcessMetrics(process, lastScrape, out);
    };
    QByteArray body;
    if (bGzip)
        body = GzipCompressParts(kExpositionParts + 1, makePart);
    // Reached when gzip was not wanted or failed. Clearing bGzip keeps the Content-Encoding header
    // off the plain text.
    if (body.isEmpty()) {
        bGzip = false;
        for (int i = 0; i <= kExpositionParts; ++i)
            makePart(i, body);
    }
    // libmicrohttpd sends from this buffer and frees it with the response.
    void* pData = std::malloc(std::size_t(std::max<qsizetype>(body.size(), 1)));
    if (!pData)
        return nullptr;
    std::memcpy(pData, body.constData(), std::size_t(body.size()));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback(std::size_t(body.size()), pData,
                                                                                &FreePage);
    // No response took over the buffer, so FreePage will not run; it is freed here and the page
    // count stays as it was.
    if (!response) {
        std::free(pData);
        return nullptr;
    }
    ++g_nLivePages;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kExpositionContentType);
    // Tells caches that the body depends on Accept-Encoding, so a gzip page is not handed to a
    // client that did not ask for it.
    MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    if (bGzip)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
    m_lastScrapeSeconds = double(timer.nsecsElapsed()) / 1e9;
    return response;
}

// Serves the kept page for the client's encoding, slot 0 plain and slot 1 gzip, and makes a new
// one when that is missing or too old.
MHD_Result CMetricsServer::QueueMetrics(MHD_Connection* connection)
{
    const char* szAccept = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    const bool bGzip = szAccept && AcceptsGzip(QByteArray(szAccept));
    Page& page = m_pages[bGzip ? 1 : 0];
    const qint64 now = NowMs();
    // A page 400 ms old is reused and one of 1000 ms is remade, unless six pages are live. An
    // empty slot gets a page even then.
    const bool bReuse = page.pResponse && (now - page.madeMs < kPageFreshMs || g_nLivePages >= kMaxLivePages);
    if (!bReuse) {
        MHD_Response* response = MakePage(bGzip);
        if (!response)
            return QueueText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "out of memory\n");
        // The old page is let go only once its successor exists. Connections still sending it hold
        // their own references, so its buffer lives until the last has finished.
        if (page.pResponse)
            MHD_destroy_response(page.pResponse);
        // The time was taken before the page was made, so its age counts from before the sampling.
        page = Page{response, now};
    }
    return MHD_queue_response(connection, MHD_HTTP_OK, page.pResponse);
}
