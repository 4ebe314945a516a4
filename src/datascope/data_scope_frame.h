// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope's child frame: the view with its own toolbar of eight
// 32 x 32 buttons (normal and disabled images), docked at the top and
// movable to any side.

#include "platform/ui/child_frame.h"
#include "platform/ui/image_list.h"

#include <QList>
#include <QPixmap>

class QToolBar;

class CDataScopeFrame : public CMdiChildFrame {
    Q_OBJECT
public:
    CDataScopeFrame();

    bool OnCreate() override;
    QSize InitialSize() const override { return {720, 420}; }

    QToolBar* ToolBar() const { return m_pToolBar; }
    const CImageList& NormalImages() const { return m_imgToolBar; }
    const QList<QPixmap>& DisabledImages() const { return m_imgToolBarDisabled; }

private:
    QToolBar* m_pToolBar = nullptr;
    CImageList m_imgToolBar;
    QList<QPixmap> m_imgToolBarDisabled;
};
