// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/image_list.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap RenderSvg(const QString& path, QSize size)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon ToolbarIcon(const QString& path, QSize size)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        const QPixmap normal = RenderSvg(path, size * scale);
        if (normal.isNull())
            return {};
        QPixmap hot = normal;
        QPainter painter(&hot);
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(hot.rect(), QColor(255, 255, 255, 70));
        painter.end();
        QPixmap normalScaled = normal;
        normalScaled.setDevicePixelRatio(scale);
        hot.setDevicePixelRatio(scale);
        icon.addPixmap(normalScaled, QIcon::Normal);
        icon.addPixmap(hot, QIcon::Active);
    }
    return icon;
}

CImageList::CImageList(QSize size, const QStringList& paths) : m_size(size)
{
    for (const QString& path : paths) {
        const QPixmap pixmap = RenderSvg(path, size);
        QPixmap doubled = RenderSvg(path, size * 2);
        doubled.setDevicePixelRatio(2);
        QIcon icon;
        icon.addPixmap(pixmap);
        icon.addPixmap(doubled);
        m_icons.push_back(icon);
        m_pixmaps.push_back(pixmap);
    }
}

QIcon CImageList::Icon(int nImage) const
{
    if (nImage < 0 || nImage >= Count())
        return {};
    return m_icons[std::size_t(nImage)];
}

QPixmap CImageList::Pixmap(int nImage) const
{
    if (nImage < 0 || nImage >= Count())
        return {};
    return m_pixmaps[std::size_t(nImage)];
}
