// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_stats_panel.h"

#include "datascope/scope_histogram.h"
#include "datascope/scope_selection.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Shows the traffic and turnaround figures of a timeline, or of its selection, in a dock with
// labels and a histogram. A change only sets a flag; the 500 ms timer, or the panel being shown,
// then calls Refresh, which counts the records anew, keeps the result and rewrites the figures,
// the histogram and the links from it. Slowest answers become links of the form
// direction:sequence, which OnLink parses and passes on as AnswerChosen. The format written in
// Refresh and the one read in OnLink must therefore change together.
QString DirectionLine(const char* szName, const DirectionStats& direction, const ScopeStats& stats)
{
    if (!direction.bSeen)
        return QStringLiteral("%1: none").arg(QLatin1String(szName));
    double dRate = 0;
    const QString strRate = stats.Rate(direction, dRate) ? QStringLiteral("%1 bytes/s").arg(dRate, 0, 'f', 1)
                                                         : QStringLiteral("-");
    return QStringLiteral("%1: %2 bytes in %3 records, %4\n    first %5 ms, last %6 ms")
        .arg(QLatin1String(szName))
        .arg(direction.nBytes)
        .arg(direction.nRecords)
        .arg(strRate)
        .arg(direction.dwFirst)
        .arg(direction.dwLast);
}
} // namespace

QString StatsPanelText(const ScopeStats& stats, bool bSelection)
{
    QStringList lines;
    // Both wordings hold one %1, so the count fills whichever was chosen.
    lines << (bSelection ? QStringLiteral("Selection: %1 records") : QStringLiteral("Timeline: %1 records"))
                 .arg(stats.nRecords);
    lines << DirectionLine("Tx", stats.tx, stats) << DirectionLine("Rx", stats.rx, stats);
    // Without answers there is no time to take a percentile of; a real answer after 0 ms still
    // prints as 0.
    if (stats.nAnswers == 0) {
        lines << QStringLiteral("Turnaround: no answers");
    } else {
        lines << QStringLiteral("Turnaround of %1 answers (ms):").arg(stats.nAnswers);
        lines << QStringLiteral("    min %1, median %2, p90 %3, p99 %4, max %5")
                     .arg(stats.dwMin)
                     .arg(stats.dwMedian)
                     .arg(stats.dwP90)
                     .arg(stats.dwP99)
                     .arg(stats.dwMax);
    }
    return lines.join(QLatin1Char('\n'));
}

// Keeps references to the timeline and the selection, so both must outlive the panel. Nothing is
// counted here: m_bChanged starts true, so the first show fills the labels.
CScopeStatsPanel::CScopeStatsPanel(const CTimelineModel& timeline, const CScopeSelection& selection, QWidget* pParent)
    : QDockWidget(QStringLiteral("Statistics"), pParent), m_timeline(timeline), m_selection(selection)
{
    // QMainWindow saves and restores a dock's place by this name.
    setObjectName(QStringLiteral("scopeStatistics"));
    auto* pBody = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pBody);
    m_pFigures = new QLabel(pBody);
    m_pFigures->setObjectName(QStringLiteral("statisticsFigures"));
    m_pFigures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pHistogram = new CScopeHistogram(pBody);
    m_pSlowest = new QLabel(pBody);
    m_pSlowest->setObjectName(QStringLiteral("slowestAnswers"));
    m_pSlowest->setTextFormat(Qt::RichText);
    m_pSlowest->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_pSlowest, &QLabel::linkActivated, this, &CScopeStatsPanel::OnLink);
    pLayout->addWidget(m_pFigures);
    pLayout->addWidget(new QLabel(QStringLiteral("Turnaround histogram (ms, power-of-two buckets):"), pBody));
    pLayout->addWidget(m_pHistogram, 1);
    pLayout->addWidget(m_pSlowest);
    setWidget(pBody);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // However many changes fall between two ticks, they cost one count. While hidden, the
        // panel keeps its flag and does no counting.
        if (m_bChanged && isVisible())
            Refresh();
    });
    m_timer.start();
}

void CScopeStatsPanel::MarkChanged()
{
    m_bChanged = true;
}

void CScopeStatsPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    // Catches up on changes made while hidden, without waiting for the next tick.
    if (m_bChanged)
        Refresh();
}

void CScopeStatsPanel::Refresh()
{
    m_bChanged = false;
    const bool bSelection = !m_selection.IsEmpty();
    m_stats = bSelection ? TimelineStats(m_timeline, m_selection.First(), m_selection.Last())
                         : TimelineStats(m_timeline);
    m_pFigures->setText(StatsPanelText(m_stats, bSelection));
    m_pHistogram->SetCounts(m_stats.histogram);
    QString strLinks = QStringLiteral("Slowest answers:");
    for (const ScopeAnswer& answer : m_stats.slowest) {
        const QString strDirection = answer.direction == ScopeDirection::Tx ? QStringLiteral("Tx")
                                                                            : QStringLiteral("Rx");
        // %1 stands twice and one arg call fills both. Tx, 42, 130 and 9000 give a link to Tx:42
        // that reads "130 ms: Tx at 9000 ms".
        strLinks += QStringLiteral("<br><a href=\"%1:%2\">%3 ms: %1 at %4 ms</a>")
                        .arg(strDirection)
                        .arg(answer.nRef)
                        .arg(answer.dwMs)
                        .arg(answer.dwTime);
    }
    if (m_stats.slowest.empty())
        strLinks += QStringLiteral(" none");
    m_pSlowest->setText(strLinks);
}

void CScopeStatsPanel::OnLink(const QString& strLink)
{
    const QStringList parts = strLink.split(QLatin1Char(':'));
    bool bOk = false;
    // Without exactly two parts bOk stays false, so the check below drops the link.
    const qint64 nSequence = parts.size() == 2 ? parts[1].toLongLong(&bOk) : 0;
    if (!bOk || (parts[0] != QLatin1String("Tx") && parts[0] != QLatin1String("Rx")))
        return;
    Q_EMIT AnswerChosen(parts[0] == QLatin1String("Tx") ? ScopeDirection::Tx : ScopeDirection::Rx, nSequence);
}
