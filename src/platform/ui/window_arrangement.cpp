// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/window_arrangement.h"

#include "platform/core/visible_text.h"

#include <algorithm>

std::vector<QRect> CascadeRects(int nCount, QSize area, int nStep, QSize minSize)
{
    std::vector<QRect> rects;
    if (nCount <= 0)
        return rects;
    nStep = std::max(nStep, 1);
    const int nSpan = nStep * (nCount - 1);
    const QSize size(std::max(minSize.width(), area.width() - nSpan),
                     std::max(minSize.height(), area.height() - nSpan));
    // How many steps fit before a window would leave the area.
    const int nRoomX = std::max(0, area.width() - size.width()) / nStep;
    const int nRoomY = std::max(0, area.height() - size.height()) / nStep;
    int nPerRun = std::min(nRoomX, nRoomY) + 1;
    // Windows that cannot shrink to fit still step down, as long as their
    // top left corner stays in the area: none hides another completely.
    if (nPerRun == 1)
        nPerRun = std::max(1, std::min((area.width() - 1) / nStep, (area.height() - 1) / nStep) + 1);
    rects.reserve(std::size_t(nCount));
    for (int i = 0; i < nCount; ++i) {
        const int nOffset = nStep * (i % nPerRun);
        rects.emplace_back(QPoint(nOffset, nOffset), size);
    }
    return rects;
}

QRect FitRectInArea(const QRect& rect, QSize area, QSize minSize)
{
    const QSize size = rect.size().boundedTo(area).expandedTo(minSize);
    const int x = std::max(0, std::min(rect.x(), area.width() - size.width()));
    const int y = std::max(0, std::min(rect.y(), area.height() - size.height()));
    return {QPoint(x, y), size};
}

QString WindowListText(int nIndex, const QString& strTitle)
{
    QString title = VisibleText(strTitle);
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (nIndex < 9)
        return QStringLiteral("&%1 %2").arg(nIndex + 1).arg(title);
    return title;
}
