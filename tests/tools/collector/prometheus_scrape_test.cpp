// SPDX-License-Identifier: GPL-3.0-or-later
// A real Prometheus server on loopback scrapes the collector fed by
// tavimoor-devsim; its query API must see the devices up, a device that
// went away down, and port traffic as a rate above zero.

#include "collector_process.h"
#include "support/event_wait.h"
#include "test_certificates.h"
#include "support/free_port.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The limit of each single wait, not of a test. StartPrometheus may use it up three times, 180 s,
// before it gives up.
constexpr int kStepLimitMs = 60000;
// The site label the test scrape gives the collector, as prometheus.yml does.
constexpr char kSite[] = "plant-t";

// One query with the title of its panel. A panel with several targets gives several entries with
// the same title.
struct DashboardQuery {
    QString strPanel;
    QByteArray expression;
};

// The queries of the sample dashboard, with Grafana's rate interval filled in.
std::vector<DashboardQuery> DashboardQueries()
{
    QFile file(QStringLiteral(NMS_DASHBOARD));
    // A dashboard that cannot be opened gives no queries, which the caller notices by its check of
    // the count.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<DashboardQuery> queries;
    // toArray returns an array of its own, which the loop keeps alive; the parsed document may go
    // away before the first pass.
    for (const QJsonValue panel : QJsonDocument::fromJson(file.readAll())[QStringLiteral("panels")].toArray()) {
        for (const QJsonValue target : panel[QStringLiteral("targets")].toArray()) {
            // Dashboard variables are not PromQL, so each must be replaced before the query is
            // sent. A variable newly used in the dashboard needs a replacement here too, or the
            // server rejects the query.
            QString expression = target[QStringLiteral("expr")].toString();
            // Grafana's values: a short rate interval, the test's site, "All"
            // collectors.
            expression.replace(QStringLiteral("$__rate_interval"), QStringLiteral("5s"));
            // Must be the same site as in the configuration of the scrape, otherwise the queries
            // match no series.
            expression.replace(QStringLiteral("$site"), QLatin1String(kSite));
            // This stands for all collectors only where the dashboard matches with =~; with a
            // plain = it would be compared as literal text.
            expression.replace(QStringLiteral("$instance"), QStringLiteral(".*"));
            queries.push_back({panel[QStringLiteral("title")].toString(), expression.toUtf8()});
        }
    }
    return queries;
}

// Collects the addresses whose device_up sample is exactly 1. A device kept after a loss has the
// value 0 and is left out, and an empty page gives an empty set, so callers can simply poll.
QSet<QByteArray> MacsUp(const QByteArray& page)
{
    // The multiline option lets ^ and $ match at each line. Without it they would match only at
    // the ends of the whole page, and no device would be found.
    static const QRegularExpression up(QStringLiteral("^tavimoor_device_up\\{mac=\"([0-9a-f-]+)\"\\} 1$"),
                                       QRegularExpression::MultilineOption);
    QSet<QByteArray> macs;
    for (auto it = up.globalMatch(QString::fromUtf8(page)); it.hasNext();)
        macs.insert(it.next().captured(1).toUtf8());
    return macs;
}

// Owns one Prometheus server with its configuration and data in a temporary directory. A test
// calls StartPrometheus first; the query helpers then use the port it chose.
class CPrometheusScrapeTest : public ::testing::Test {
protected:
    // Runs also after a failed ASSERT in the test body, so the server does not outlive its test.
    void TearDown() override
    {
        for (QProcess* process : {&m_prometheus})
            StopProcess(*process);
    }

    // Starts Prometheus scraping every second, with the given jobs (the
    // items of scrape_configs) or one plain job for the collector.
    bool StartPrometheus(quint16 metricsPort, const QByteArray& jobs = {})
    {
        QFile config(m_dir.filePath(QStringLiteral("prometheus.yml")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        // The given jobs are pasted in as they are, so each must be a list item indented by two
        // blanks and end with a line feed. With jobs given, metricsPort is not used. The timeout
        // is set along with the interval because Prometheus does not allow it to be longer.
        config.write("global:\n"
                     "  scrape_interval: 1s\n"
                     "  scrape_timeout: 1s\n"
                     "scrape_configs:\n"
                     + (!jobs.isEmpty() ? jobs
                                        : "  - job_name: tavimoor\n"
                                          "    static_configs:\n"
                                          "      - targets: ['127.0.0.1:"
                                              + QByteArray::number(metricsPort)
                                              + "']\n"
                                                "        labels: {site: "
                                              + kSite + "}\n"));
        // Writes out what is still buffered, so that Prometheus reads a complete file.
        config.close();
        // The port is free a moment before Prometheus takes it; another
        // program taking it first makes the start fail, so try again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Each attempt asks for a new port, so a port lost to another program is not tried
            // again.
            m_wPort = FreeListenPort();
            // The server's messages go straight to the test's own output, where a failed start can
            // be read.
            m_prometheus.setProcessChannelMode(QProcess::ForwardedChannels);
            m_prometheus.start(QStringLiteral(NMS_PROMETHEUS),
                               {QStringLiteral("--config.file=") + config.fileName(),
                                QStringLiteral("--storage.tsdb.path=") + m_dir.filePath(QStringLiteral("data")),
                                QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_wPort),
                                QStringLiteral("--log.level=error")});
            const bool ready = WaitUntil(
                [&] {
                    // An early exit ends the wait too. Otherwise a server that could not take its
                    // port would use up the whole limit before the next attempt.
                    return m_prometheus.state() == QProcess::NotRunning
                           || HttpGet(m_wPort, "/-/ready", {}, 2000).nStatus == 200;
                },
                kStepLimitMs);
            // The wait also succeeds when the process has exited, so the state is looked at again
            // to tell a ready server from a dead one.
            if (ready && m_prometheus.state() != QProcess::NotRunning)
                return true;
            // The same QProcess is started again in the next round, which it refuses while the old
            // process still runs.
            StopProcess(m_prometheus);
        }
        return false;
    }

    // The answer to an instant query; empty when there was none.
    QJsonObject Answer(const QByteArray& expression)
    {
        // PromQL is full of braces, quotes and equals signs, which must be percent-encoded to
        // survive in a URL.
        const HttpReply reply = HttpGet(
            m_wPort, "/api/v1/query?query=" + QUrl::toPercentEncoding(QString::fromUtf8(expression)), {}, 5000);
        // A body that is not JSON, such as that of a failed request, parses to a null document and
        // so to an empty object.
        return QJsonDocument::fromJson(reply.body).object();
    }
    // The vector result of an instant query, {} when the query failed.
    QJsonArray Query(const QByteArray& expression)
    {
        // Missing keys give undefined values, which turn into empty objects and arrays, so no step
        // needs a check. A query that matches no series also gives an empty array.
        return Answer(expression).value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
    }
    // Prometheus writes a sample as a pair of time and text, such as [1766080000.1, "3"], so the
    // number is parsed from the string at index 1. An empty result gives 0, not an error; a caller
    // that expects 0 must therefore check the size as well.
    static double Value(const QJsonArray& result, int i = 0)
    {
        return result.at(i).toObject().value(QStringLiteral("value")).toArray().at(1).toString().toDouble();
    }
    // Sends the query anew on each poll, because a change at the collector shows only after the
    // next scrape.
    bool WaitForQuery(const QByteArray& expression, const std::function<bool(const QJsonArray&)>& holds)
    {
        return WaitUntil([&] { return holds(Query(expression)); }, kStepLimitMs);
    }

    // Declared before the process, so it is destroyed after it: the directory is removed only when
    // the server writing to it is gone.
    QTemporaryDir m_dir;
    QProcess m_prometheus;
    // 0 until StartPrometheus has picked a port.
    quint16 m_wPort = 0;
};

TEST_F(CPrometheusScrapeTest, SeesDevicesUpOneGoingDownAndPortTraffic)
{
    ASSERT_TRUE(m_dir.isValid());
    CCollectorProcess collector;
    ASSERT_TRUE(collector.Start()) << collector.ErrorOutput().toStdString();
    // Shared by both simulators: few ports and a status interval of 250 ms, so that the counters
    // move between two scrapes.
    const QStringList fast{QStringLiteral("--ports"), QStringLiteral("4"), QStringLiteral("--status-interval"),
                           QStringLiteral("250")};
    // The two simulators get different seeds. The test counts three distinct addresses, so the
    // devices of one must not repeat those of the other.
    auto stayers = StartDevsim(collector.DevicePort(), QStringList{QStringLiteral("--count"), QStringLiteral("2"),
                                                                   QStringLiteral("--seed"), QStringLiteral("1")}
                                                           + fast);
    // Filled inside the wait condition, so after the wait it holds the set of the last page read.
    QSet<QByteArray> stayerMacs;
    ASSERT_TRUE(
        WaitUntil([&] { return (stayerMacs = MacsUp(HttpGet(collector.MetricsPort(), "/metrics").body)).size() == 2; },
                  kStepLimitMs));
    // The leaver has a process of its own, so that killing it takes away exactly one device and
    // leaves the stayers alone.
    auto leaver = StartDevsim(collector.DevicePort(), QStringList{QStringLiteral("--count"), QStringLiteral("1"),
                                                                  QStringLiteral("--seed"), QStringLiteral("2")}
                                                          + fast);
    QSet<QByteArray> all;
    ASSERT_TRUE(WaitUntil([&] { return (all = MacsUp(HttpGet(collector.MetricsPort(), "/metrics").body)).size() == 3; },
                          kStepLimitMs));
    // Three addresses less the two known ones leave the leaver's.
    const QByteArray leaverMac = *(all - stayerMacs).begin();

    ASSERT_TRUE(StartPrometheus(collector.MetricsPort()));
    EXPECT_TRUE(WaitForQuery("sum(tavimoor_device_up)", [](const QJsonArray& r) { return Value(r) == 3; }));
    // up is written by Prometheus itself, 1 for a scrape that succeeded. It shows that the page as
    // a whole was accepted.
    EXPECT_TRUE(WaitForQuery("up{job=\"tavimoor\"}", [](const QJsonArray& r) { return Value(r) == 1; }));
    // rate needs at least two samples in its window. One scrape a second puts about five into 5 s;
    // until two are there the result is empty and the wait goes on.
    EXPECT_TRUE(WaitForQuery("sum(rate(tavimoor_port_tx_bytes_total[5s]))",
                             [](const QJsonArray& r) { return r.size() == 1 && Value(r) > 0; }));

    // A kill gives the simulator no chance to sign off, so the collector has to notice the loss by
    // itself.
    leaver->kill();
    leaver->waitForFinished(10000);
    const QByteArray leaverUp = "tavimoor_device_up{mac=\"" + leaverMac + "\"}";
    // The size is checked because Value also reads 0 from an empty result, which would pass
    // without any sample.
    EXPECT_TRUE(WaitForQuery(leaverUp, [](const QJsonArray& r) { return r.size() == 1 && Value(r) == 0; }));
    // Asked once without waiting: the samples of one scrape are stored with one time, so the
    // scrape that showed the leaver at 0 also gives the new sum.
    const QJsonArray up = Query("sum(tavimoor_device_up)");
    EXPECT_EQ(Value(up), 2);

    // Every query of the sample dashboard runs, and all but the error and
    // refusal panels (the simulator's lines may be clean, and nothing is
    // refused here) have data now.
    const std::vector<DashboardQuery> queries = DashboardQueries();
    // Fixes the number of queries, so an unreadable or emptied dashboard cannot pass as a loop
    // over nothing. It has to be changed along with the dashboard.
    ASSERT_EQ(queries.size(), 9u);
    for (const DashboardQuery& query : queries) {
        const QJsonObject answer = Answer(query.expression);
        EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("success"))
            << query.expression.toStdString();
        // The exceptions go by the beginning of the panel title. A panel renamed in the dashboard
        // loses its exception and must then have data.
        if (!query.strPanel.startsWith(QLatin1String("Receive errors"))
            && !query.strPanel.startsWith(QLatin1String("Refused connections"))) {
            EXPECT_FALSE(answer[QStringLiteral("data")][QStringLiteral("result")].toArray().isEmpty())
                << query.strPanel.toStdString();
        }
    }
    // TearDown stops only Prometheus, so the simulator is stopped here.
    StopProcess(*stayers);
}

// Prometheus scrapes over TLS with basic authentication: the right password
// brings the target up, a wrong one is answered 401 and leaves it down.
TEST_F(CPrometheusScrapeTest, ScrapesOverTlsWithBasicAuth)
{
    ASSERT_TRUE(m_dir.isValid());
    TestCertificates certs;
    QString error;
    // The certificates go into the same directory as web.yml, which names them by relative paths.
    ASSERT_TRUE(MakeTestCertificates(m_dir.path(), certs, error)) << error.toStdString();
    QFile web(m_dir.filePath(QStringLiteral("web.yml")));
    ASSERT_TRUE(web.open(QIODevice::WriteOnly));
    // The collector gets only a bcrypt hash of the password, while the scrape job further down
    // sends the password itself.
    web.write("tls_server_config:\n  cert_file: server.pem\n  key_file: server.key\n"
              "basic_auth_users:\n  prometheus: "
              + TestBcryptHash("scrape-secret") + "\n");
    // The file must be complete on disk before the collector starts and reads it.
    web.close();
    CCollectorProcess collector;
    ASSERT_TRUE(collector.Start({QStringLiteral("--web.config.file"), web.fileName()}))
        << collector.ErrorOutput().toStdString();
    EXPECT_TRUE(collector.ErrorOutput().contains("metrics at https://127.0.0.1:"));
    // Status 0 means that no HTTP answer came at all, not even an error page.
    EXPECT_EQ(HttpGet(collector.MetricsPort(), "/metrics", {}, 5000).nStatus, 0) << "no plain HTTP on the TLS port";

    // Builds one item for scrape_configs, indented as StartPrometheus expects. The name becomes
    // the job label, by which the queries below tell the two targets apart. No server name is set,
    // so Prometheus checks the certificate against the target's host, 127.0.0.1.
    const auto job = [&](const char* name, const char* password) {
        return QByteArray("  - job_name: ") + name
               + "\n"
                 "    scheme: https\n"
                 "    tls_config:\n"
                 "      ca_file: "
               + certs.strCa.toUtf8()
               + "\n"
                 "    basic_auth:\n"
                 "      username: prometheus\n"
                 "      password: "
               + password
               + "\n"
                 "    static_configs:\n"
                 "      - targets: ['127.0.0.1:"
               + QByteArray::number(collector.MetricsPort()) + "']\n";
    };
    // Both jobs scrape the same collector with the same CA and user. The password is the only
    // difference, so a difference in up can only come from it.
    ASSERT_TRUE(StartPrometheus(collector.MetricsPort(), job("right", "scrape-secret") + job("wrong", "guess")));
    EXPECT_TRUE(WaitForQuery("up{job=\"right\"}", [](const QJsonArray& r) { return r.size() == 1 && Value(r) == 1; }));
    // A series from the collector's own page shows that the body arrived, beyond the success noted
    // in up.
    EXPECT_TRUE(WaitForQuery("tavimoor_slots{job=\"right\"}", [](const QJsonArray& r) { return r.size() == 1; }));
    // Before the first scrape the result is empty and would read as 0, so exactly one sample is
    // required.
    EXPECT_TRUE(WaitForQuery("up{job=\"wrong\"}", [](const QJsonArray& r) { return r.size() == 1 && Value(r) == 0; }));
    // up is also 0 after a TLS failure or a timeout, so the reason is read from the target list.
    // The text is kept outside the wait, to be printed if 401 never shows up.
    QByteArray lastError;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const QJsonArray targets = QJsonDocument::fromJson(HttpGet(m_wPort, "/api/v1/targets", {}, 5000).body)
                                           .object()[QStringLiteral("data")][QStringLiteral("activeTargets")]
                                           .toArray();
            // The list holds both targets, and only the error of the job with the wrong password
            // counts. It is empty until that job's first scrape, and the wait then polls again.
            for (const QJsonValue target : targets) {
                if (target[QStringLiteral("labels")][QStringLiteral("job")].toString() == QLatin1String("wrong"))
                    lastError = target[QStringLiteral("lastError")].toString().toUtf8();
            }
            return lastError.contains("401");
        },
        kStepLimitMs))
        << lastError.toStdString();
}

} // namespace
