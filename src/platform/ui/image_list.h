// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Images drawn from SVG files of the resources: a fixed-size list indexed
// like the system's image lists, and toolbar icons with a hot image shown
// under the mouse.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <vector>

// The SVG at the path drawn at the size; a null pixmap when it cannot be read.
QPixmap RenderSvg(const QString& path, QSize size);

// Normal image and, for the button under the mouse, a lighter hot image;
// drawn when first shown. Null (once asked) when the SVG cannot be read.
QIcon ToolbarIcon(const QString& path, QSize size);

class CImageList {
public:
    CImageList() = default;
    CImageList(QSize size, const QStringList& paths);

    QSize ImageSize() const { return m_size; }
    int Count() const { return int(m_icons.size()); }
    // A null icon or pixmap for an index outside the list.
    QIcon Icon(int nImage) const;
    // The image at exactly the list's size.
    QPixmap Pixmap(int nImage) const;

private:
    QSize m_size;
    std::vector<QIcon> m_icons;
    std::vector<QPixmap> m_pixmaps;
};
