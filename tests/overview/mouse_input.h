// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mouse input as the window system delivers it: a double click is a press,
// a release, the double-click press and a release.

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

inline void DoubleClickAt(QWidget* pWidget, QPoint pt)
{
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, pt);
    QMouseEvent press(QEvent::MouseButtonDblClick, pt, pWidget->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pWidget, &press);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, pt);
}
