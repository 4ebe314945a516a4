// SPDX-License-Identifier: GPL-3.0-or-later
// A message box with a short text is still wide enough for its caption and
// the title bar's buttons.

#include "platform/ui/qt_prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(QtPrompterCaption, ShortMessageLeavesRoomForTheCaption)
{
    CQtPrompter prompter(QStringLiteral("TavimoorNMS"));
    int nBoxWidth = 0;
    int nNeeded = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox || !pBox->isVisible())
            return;
        nBoxWidth = pBox->width();
        nNeeded = QFontMetrics(QApplication::font("QWorkspaceTitleBar")).horizontalAdvance(pBox->windowTitle()) +
                  3 * pBox->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, pBox);
        pBox->accept();
    });
    watch.start(10);
    prompter.MessageBox(QStringLiteral("OK"));
    EXPECT_GT(nBoxWidth, 0);
    EXPECT_GE(nBoxWidth, nNeeded);
}

} // namespace
