// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope's dockable "Statistics" panel: the figures of the timeline,
// or of the selection when there is one, the turnaround histogram, and the
// ten slowest answers as links. It follows the timeline: a change marked
// by the view is counted again at the panel's next refresh while it shows.

#include "datascope/scope_stats.h"

#include <QDockWidget>
#include <QTimer>

class CScopeHistogram;
class CScopeSelection;
class QLabel;

class CScopeStatsPanel : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;
    CScopeStatsPanel(const CTimelineModel& timeline, const CScopeSelection& selection, QWidget* pParent = nullptr);

    // The timeline or the selection changed.
    void MarkChanged();
    // Counts again now.
    void Refresh();
    const ScopeStats& Stats() const { return m_stats; }
    QLabel* Figures() const { return m_pFigures; }
    QLabel* Slowest() const { return m_pSlowest; }
    CScopeHistogram* Histogram() const { return m_pHistogram; }

Q_SIGNALS:
    // A link of the slowest answers: the record of that arrival sequence.
    void AnswerChosen(ScopeDirection direction, qint64 nSequence);

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    void OnLink(const QString& strLink);

    const CTimelineModel& m_timeline;
    const CScopeSelection& m_selection;
    ScopeStats m_stats;
    bool m_bChanged = true;
    QTimer m_timer;
    QLabel* m_pFigures;
    CScopeHistogram* m_pHistogram;
    QLabel* m_pSlowest;
};

// The panel's figures as lines of text (also its accessible text).
QString StatsPanelText(const ScopeStats& stats, bool bSelection);
