// SPDX-License-Identifier: GPL-3.0-or-later
// The notice of the Qt Prompter: it does not wait, one is shown at a time
// with later ones counted in it, and a long text scrolls inside a box whose
// OK button stays on the screen.

#include "platform/ui/qt_prompter.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QList<QDialog*> OpenNotices()
{
    QList<QDialog*> notices;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (pWidget->objectName() == QLatin1String("notice") && pWidget->isVisible())
            notices.append(qobject_cast<QDialog*>(pWidget));
    }
    return notices;
}

QString HexDump(int nBytes)
{
    QString dump;
    for (int k = 0; k < nBytes; ++k)
        dump += QStringLiteral("A5 ");
    return dump;
}

} // namespace

TEST(QtNotice, OneNoticeAtATimeCountsLaterOnesAndFitsTheScreen)
{
    CQtPrompter prompter(QStringLiteral("TavimoorNMS"), ProcessStopState());
    const QString dump = HexDump(3000);
    prompter.ShowNotice(dump); // returns at once: no nested loop
    prompter.ShowNotice(HexDump(10));
    prompter.ShowNotice(HexDump(20));
    PumpEvents(20);

    QList<QDialog*> notices = OpenNotices();
    ASSERT_EQ(notices.size(), 1);
    QDialog* pNotice = notices.front();
    EXPECT_FALSE(pNotice->isModal());
    EXPECT_EQ(pNotice->findChild<QPlainTextEdit*>()->toPlainText(), dump);
    auto* pLater = pNotice->findChild<QLabel*>(QStringLiteral("laterNotices"));
    ASSERT_NE(pLater, nullptr);
    EXPECT_TRUE(pLater->isVisible());
    EXPECT_EQ(pLater->text(), QStringLiteral("2 more since this one"));

    const QRect screen = pNotice->screen()->availableGeometry();
    EXPECT_LE(pNotice->frameGeometry().height(), screen.height());
    QPushButton* pOk = pNotice->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ASSERT_NE(pOk, nullptr);
    EXPECT_TRUE(pNotice->rect().contains(QRect(pOk->mapTo(pNotice, QPoint(0, 0)), pOk->size())));

    QTest::mouseClick(pOk, Qt::LeftButton);
    PumpEvents(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenNotices().isEmpty());

    // Once it is closed, the next notice opens a box of its own, uncounted.
    prompter.ShowNotice(QStringLiteral("53 "));
    PumpEvents(20);
    notices = OpenNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_FALSE(notices.front()->findChild<QLabel*>(QStringLiteral("laterNotices"))->isVisible());
    notices.front()->close();
}
