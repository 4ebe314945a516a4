// SPDX-License-Identifier: GPL-3.0-or-later
// The About box's texts and controls.

#include "res/resource_tables.h"
#include "shell/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Looks up the About box's child widgets by object name and compares their texts, then presses OK
// and checks the dialog's result. A label that is not found comes back as "<no versionText>" or
// the like, so a changed object name fails as a readable mismatch and not as a null pointer.
QString LabelText(const CAboutDlg& dialog, const char* szName)
{
    const auto* pLabel = dialog.findChild<QLabel*>(QString::fromLatin1(szName));
    return pLabel ? pLabel->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(szName));
}

} // namespace

TEST(AboutDialog, ShowsTheProgramIconTheVersionAndOk)
{
    InitResources();
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Sendaric"));
    EXPECT_EQ(LabelText(dialog, "versionText"), QStringLiteral("Sendaric Version 2.0"));
    auto* pIcon = dialog.findChild<QLabel*>(QStringLiteral("programIcon"));
    ASSERT_NE(pIcon, nullptr);
    EXPECT_FALSE(pIcon->pixmap().isNull());
    auto* pOk = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_NE(pOk, nullptr);
    // The ampersand marks the keyboard mnemonic and is not part of the visible text. text()
    // returns a copy, so the button keeps it.
    EXPECT_EQ(pOk->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
    dialog.show();
    // click() runs the connected slots before it returns, so the result can be checked on the next
    // line.
    pOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(AboutDialog, NamesTheProductTheBuildAndTheLicence)
{
    InitResources();
    CAboutDlg dialog;
    EXPECT_EQ(LabelText(dialog, "productName"), QStringLiteral("TavimoorNMS"));
    // The build's own version and the commit it was made from (a hash, or
    // "unknown" outside a Git checkout).
    const QRegularExpression build(QStringLiteral("^Build %1, commit ([0-9a-f]{7,}(-modified)?|unknown)$")
                                       .arg(QRegularExpression::escape(QStringLiteral(NMS_PROJECT_VERSION))));
    // The version is escaped so that its dots match only dots. A commit of 1a2b3c4 or
    // 1a2b3c4-modified passes, while six digits are too few.
    EXPECT_TRUE(build.match(LabelText(dialog, "buildText")).hasMatch()) << LabelText(dialog, "buildText").toStdString();
    const QString licence = LabelText(dialog, "licenseText");
    EXPECT_TRUE(licence.contains(QStringLiteral("GNU General Public License"))) << licence.toStdString();
    EXPECT_TRUE(licence.contains(QStringLiteral("GPL-3.0-or-later"))) << licence.toStdString();
}
