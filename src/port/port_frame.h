// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port window's MDI child frame, 380 pixels high, with the port toolbar
// docked on its left edge.

#include "platform/ui/child_frame.h"

class QToolBar;

class CPortFrame final : public CMdiChildFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 380;
    static constexpr int kWidth = 720;

    CPortFrame();

    bool OnCreate() override;
    QSize InitialSize() const override { return {kWidth, kHeight}; }
    QToolBar* PortToolBar() const { return m_pToolBar; }

private:
    QToolBar* m_pToolBar = nullptr;
};
