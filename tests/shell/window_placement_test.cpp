// SPDX-License-Identifier: GPL-3.0-or-later
// The main window opens as it was last closed: size, position and bars
// (the group bar's visibility and width), kept apart from "Settings".

#include "shell/main_frame.h"
#include "shell_fixture.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QSettings>
#include <QToolBar>

namespace {

using WindowPlacementTest = CShellFixture;

// Closes one frame and builds a second in the same process; the sizes set on the first differ from
// the default 800 by 600, so a second frame that restored nothing would fail.
TEST_F(WindowPlacementTest, NextFrameOpensAsTheLastOneWasClosed)
{
    {
        CMainFrame& first = MakeFrame();
        EXPECT_EQ(first.size(), QSize(800, 600)) << "nothing stored yet";
        first.resize(1000, 700);
        first.resizeDocks({first.GroupBar()}, {260}, Qt::Horizontal);
        first.MainToolBar()->hide();
        // Lets the pending layout work run, so that the width is read, and the window closed, with
        // the new sizes in effect.
        QCoreApplication::processEvents();
        EXPECT_EQ(first.GroupBar()->width(), 260);
        ASSERT_TRUE(first.close());
    }
    m_pFrame.reset();
    RunDeferredDeletes();

    CMainFrame& second = MakeFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(second.size(), QSize(1000, 700));
    EXPECT_EQ(second.GroupBar()->width(), 260);
    EXPECT_TRUE(second.MainToolBar()->isHidden());
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Varnothell"),
                       QStringLiteral("TavimoorNMS"));
    settings.beginGroup(QStringLiteral("Window"));
    // The whole key list is compared, so an extra key in this group fails the test as well as a
    // missing one.
    EXPECT_EQ(settings.childKeys(), (QStringList{QStringLiteral("Main Geometry"), QStringLiteral("Main State")}));
    // Groups nest: without this the next beginGroup would open Window/Settings, and the check for
    // an absent key would pass on the wrong group.
    settings.endGroup();
    settings.beginGroup(QStringLiteral("Settings"));
    EXPECT_FALSE(settings.childKeys().contains(QStringLiteral("Main Geometry")));
}

} // namespace
