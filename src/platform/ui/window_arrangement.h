// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of the Window menu: where Cascade puts the child windows
// and how the list of open windows names them.

#include <QRect>
#include <QString>
#include <vector>

// Rectangles, in the MDI area's coordinates, for nCount windows cascaded
// from the top left by nStep pixels, the last one on top. Each window is as
// large as the area allows but never smaller than minSize; when the next
// step would push a window out of the area, the cascade starts again at the
// top left.
std::vector<QRect> CascadeRects(int nCount, QSize area, int nStep, QSize minSize);

// The rectangle moved, and shrunk where needed, to lie inside an area of
// that size, but never smaller than minSize; a window larger than the area
// keeps its top left corner in it, so its title bar and buttons stay
// reachable.
QRect FitRectInArea(const QRect& rect, QSize area, QSize minSize);

// The Window menu's entry for the window at nIndex (from 0): "&1 Title" up
// to the ninth, then the title alone; an "&" in the title stays an "&".
QString WindowListText(int nIndex, const QString& strTitle);
