// SPDX-License-Identifier: GPL-3.0-or-later
// A message box with a short text is still wide enough for its caption and
// the title bar's buttons.

#include "platform/ui/qt_prompter.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(QtPrompterCaption, ShortMessageLeavesRoomForTheCaption)
{
    CQtPrompter prompter(QStringLiteral("TavimoorNMS"), ProcessStopState());
    int nBoxWidth = 0;
    int nNeeded = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox || !pBox->isVisible())
            return;
        nBoxWidth = pBox->width();
        nNeeded = QFontMetrics(QApplication::font("QWorkspaceTitleBar")).horizontalAdvance(pBox->windowTitle())
                  + 3 * pBox->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, pBox);
        pBox->accept();
    });
    watch.start(10);
    prompter.MessageBox(QStringLiteral("OK"));
    EXPECT_GT(nBoxWidth, 0);
    EXPECT_GE(nBoxWidth, nNeeded);
}

} // namespace

namespace {

class CFakeStop final : public IStopState {
public:
    bool m_bStopped = false;
    bool IsStopRequested() const override { return m_bStopped; }
};

// The prompter asks the stop state it was given: while it says stop, no
// dialog opens, No and Cancel are the answers, and a message goes to stderr.
TEST(QtPrompterStop, AStopGivenToThePrompterAsksNothing)
{
    CFakeStop stop;
    CQtPrompter prompter(QStringLiteral("TavimoorNMS"), stop);
    bool bDialogOpened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* pModal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            bDialogOpened = true;
            pModal->reject();
        }
    });
    watch.start(10);
    stop.m_bStopped = true;
    testing::internal::CaptureStderr();
    prompter.MessageBox(QStringLiteral("Stopping now"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Stopping now\n");
    EXPECT_FALSE(prompter.AskYesNo(QStringLiteral("Save?")));
    EXPECT_EQ(prompter.GetSaveFileName({}), std::nullopt);
    EXPECT_EQ(prompter.GetOpenFileName({}), std::nullopt);
    EXPECT_FALSE(bDialogOpened);

    // The same prompter asks again once its stop state says so.
    stop.m_bStopped = false;
    testing::internal::CaptureStderr();
    prompter.MessageBox(QStringLiteral("Asked"));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Asked"), std::string::npos);
    EXPECT_TRUE(bDialogOpened);
}

} // namespace
