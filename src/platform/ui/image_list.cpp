// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/image_list.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <utility>

// Renders SVG files to pixmaps and packs them into icons, each at single and double resolution for
// high-density screens. Toolbar icons go through an icon engine that puts the drawing off until Qt
// first asks for something that needs it, while an image list draws all its images in the
// constructor. A null pixmap stands for a file that could not be read.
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

namespace {

QIcon RenderToolbarIcon(const QString& path, QSize size)
{
    QIcon icon;
    // A 16x16 icon is drawn at 16 and at 32 pixels; the pixel ratio set below marks the larger one
    // as still 16 units wide.
    for (int scale : {1, 2}) {
        const QPixmap normal = RenderSvg(path, size * scale);
        if (normal.isNull())
            return {};
        QPixmap hot = normal;
        QPainter painter(&hot);
        // SourceAtop paints only where the image already has pixels, so the transparent background
        // stays transparent. White at alpha 70 of 255 lifts an opaque black pixel to grey level 70
        // and leaves white unchanged.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(hot.rect(), QColor(255, 255, 255, 70));
        // The painter has to release the pixmap before it is changed further and added to the
        // icon.
        painter.end();
        QPixmap normalScaled = normal;
        normalScaled.setDevicePixelRatio(scale);
        hot.setDevicePixelRatio(scale);
        icon.addPixmap(normalScaled, QIcon::Normal);
        icon.addPixmap(hot, QIcon::Active);
    }
    return icon;
}

// Draws the icon when it is first shown, not when its command is made: a
// window builds every command at once, most of them only for its menus.
class CDeferredToolbarIcon final : public QIconEngine {
public:
    CDeferredToolbarIcon(QString path, QSize size) : m_strPath(std::move(path)), m_size(size) {}

    void paint(QPainter* pPainter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Rendered().paint(pPainter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Rendered().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Rendered().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Rendered().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Rendered().availableSizes(mode, state);
    }
    // Asking this draws the icon, since only drawing tells whether the SVG can be read.
    bool isNull() override { return Rendered().isNull(); }
    QString key() const override { return QStringLiteral("CDeferredToolbarIcon"); }
    // The copy takes the drawn icon along if there is one; otherwise the clone draws its own when
    // first used.
    QIconEngine* clone() const override { return new CDeferredToolbarIcon(*this); }

private:
    // Every query that depends on the image comes through here. The flag, rather than a null check
    // on m_rendered, makes sure that an unreadable file is tried only once.
    const QIcon& Rendered()
    {
        if (!m_bRendered) {
            m_rendered = RenderToolbarIcon(m_strPath, m_size);
            m_bRendered = true;
        }
        return m_rendered;
    }

    QString m_strPath;
    QSize m_size;
    QIcon m_rendered;
    bool m_bRendered = false;
};

} // namespace

QIcon ToolbarIcon(const QString& path, QSize size)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new CDeferredToolbarIcon(path, size));
}

// Each path gets an entry even when its file cannot be read, so that an image's index always
// equals its position in the path list.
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

// With three images the valid indexes are 0 to 2. An entry whose file could not be read also comes
// back without an image.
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
