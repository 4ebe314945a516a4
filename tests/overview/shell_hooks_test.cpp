// SPDX-License-Identifier: GPL-3.0-or-later
// The console's own hooks give the main frame the group bar with the tree.

#include "overview_fixture.h"

#include "settings/settings_keys.h"
#include "shell/shell_hooks.h"

namespace {

TEST(OverviewShellHooks, GroupBarHookDocksTheBarWithItsTree)
{
    WriteSettingNumber(Setting::ListeningPort, 0); // no socket needed here
    CScriptedPrompter prompter;
    CDocTemplateList templates;
    CMainFrame frame(prompter, templates, DefaultShellHooks());
    ASSERT_TRUE(frame.Create());
    auto* pBar = qobject_cast<CGroupBar*>(frame.GroupBar());
    ASSERT_NE(pBar, nullptr);
    EXPECT_EQ(frame.dockWidgetArea(pBar), Qt::LeftDockWidgetArea);
    EXPECT_EQ(pBar->windowTitle(), QStringLiteral("GroupBar"));
    EXPECT_EQ(dynamic_cast<CGroupTreeDlg*>(frame.GroupTree()), pBar->Dialog());
}

} // namespace
