// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_histogram.h"

#include <QPainter>

#include <algorithm>

// Lays out and paints the turnaround histogram. HistogramBars turns counts and an area into
// rectangles without touching a widget; paintEvent calls it with m_counts and BarArea, then fills
// and labels the result. The bars are not stored, so they follow a resize by themselves, and
// SetCounts only has to ask for a repaint.
std::vector<HistogramBar> HistogramBars(const std::array<std::int64_t, kTurnaroundBuckets>& counts, const QRect& area)
{
    int nFirst = -1;
    int nLast = -1;
    std::int64_t nHighest = 0;
    for (int k = 0; k < kTurnaroundBuckets; ++k) {
        // An empty bucket between two used ones keeps its place, with a bar of height 0.
        if (counts[std::size_t(k)] <= 0)
            continue;
        nFirst = nFirst < 0 ? k : nFirst;
        nLast = k;
        nHighest = std::max(nHighest, counts[std::size_t(k)]);
    }
    std::vector<HistogramBar> bars;
    if (nFirst < 0 || area.width() <= 0 || area.height() <= 0)
        return bars;
    const int nCount = nLast - nFirst + 1;
    for (int i = 0; i < nCount; ++i) {
        const std::int64_t nValue = counts[std::size_t(nFirst + i)];
        // Both edges come from the full width, so rounding does not add up: 3 bars in 100 pixels
        // have edges at 0, 33, 66 and 100. The product is 64-bit to keep it from overflowing.
        const int x0 = area.left() + int(std::int64_t(area.width()) * i / nCount);
        const int x1 = area.left() + int(std::int64_t(area.width()) * (i + 1) / nCount);
        // A used bucket shows at least one pixel high.
        const int h = nValue > 0 ? std::max(1, int(std::int64_t(area.height()) * nValue / nHighest)) : 0;
        // QRect::bottom is the last line inside, so bottom + 1 - h makes the bar end exactly on
        // it. One pixel of the width is left as a gap, unless the bar would vanish.
        bars.push_back({nFirst + i, QRect(x0, area.bottom() + 1 - h, std::max(1, x1 - x0 - 1), h)});
    }
    return bars;
}

CScopeHistogram::CScopeHistogram(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("turnaroundHistogram"));
    setMinimumHeight(100);
}

void CScopeHistogram::SetCounts(const std::array<std::int64_t, kTurnaroundBuckets>& counts)
{
    // Equal counts would repaint the same picture.
    if (counts == m_counts)
        return;
    m_counts = counts;
    update();
}

QRect CScopeHistogram::BarArea() const
{
    // Room for one line of labels below the bars.
    const int nLabel = fontMetrics().height() + 4;
    return rect().adjusted(4, 4, -4, -nLabel);
}

void CScopeHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRect area = BarArea();
    painter.setPen(palette().color(QPalette::Mid));
    // The axis runs one pixel below the area, so the bars do not cover it.
    painter.drawLine(area.bottomLeft() + QPoint(0, 1), area.bottomRight() + QPoint(0, 1));
    const std::vector<HistogramBar> bars = HistogramBars(m_counts, area);
    if (bars.empty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("No answers"));
        return;
    }
    // About one label per 48 pixels: a width of 240 has room for 5, so 12 bars label every second
    // one.
    const int nLabelStep = std::max<int>(1, int(bars.size()) / std::max(1, area.width() / 48));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        painter.fillRect(bars[i].rect, QColor(70, 120, 200));
        if (i % std::size_t(nLabelStep) != 0)
            continue;
        const std::uint32_t dwFrom = BucketFirstMs(bars[i].nBucket);
        // From 1000 ms on, whole seconds with the rest dropped: 2048 reads "2s".
        const QString strLabel = dwFrom >= 1000 ? QStringLiteral("%1s").arg(dwFrom / 1000) : QString::number(dwFrom);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(bars[i].rect.left(), area.bottom() + 2, 48, fontMetrics().height()),
                         Qt::AlignLeft | Qt::AlignTop, strLabel);
    }
}
