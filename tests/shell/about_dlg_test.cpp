// The About box's texts and controls.

#include "res/resource_tables.h"
#include "shell/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(AboutDialog, ShowsTheProgramIconTheVersionAndOk)
{
    InitResources();
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Sendaric"));
    auto* pText = dialog.findChild<QLabel*>(QStringLiteral("versionText"));
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->text(), QStringLiteral("Sendaric Version 2.0"));
    auto* pIcon = dialog.findChild<QLabel*>(QStringLiteral("programIcon"));
    ASSERT_NE(pIcon, nullptr);
    EXPECT_FALSE(pIcon->pixmap().isNull());
    auto* pOk = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_NE(pOk, nullptr);
    EXPECT_EQ(pOk->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
    dialog.show();
    pOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
