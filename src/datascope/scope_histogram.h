// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The turnaround histogram of the Statistics panel: one bar per power-of-two
// bucket from the first to the last bucket in use, heights linear in the
// count, each bar labelled with its bucket's lower bound.

#include "datascope/scope_stats.h"

#include <QRect>
#include <QWidget>

#include <vector>

// The bars of the buckets nFirst .. nLast in use, in area: equal widths,
// heights in proportion to the largest count. Empty when no bucket is used.
struct HistogramBar {
    int nBucket = 0;
    QRect rect;
};
std::vector<HistogramBar> HistogramBars(const std::array<std::int64_t, kTurnaroundBuckets>& counts, const QRect& area);

class CScopeHistogram : public QWidget {
    Q_OBJECT
public:
    explicit CScopeHistogram(QWidget* pParent = nullptr);
    void SetCounts(const std::array<std::int64_t, kTurnaroundBuckets>& counts);
    const std::array<std::int64_t, kTurnaroundBuckets>& Counts() const { return m_counts; }
    QSize sizeHint() const override { return {280, 140}; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QRect BarArea() const;
    std::array<std::int64_t, kTurnaroundBuckets> m_counts{};
};
