// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs of the Qt prompter: the filter's file types show whole.

#include "datascope/capture_format.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Checks how a filter string is broken down into file suffixes, and that the real open dialog
// makes its type column wide enough for a capture file. GetOpenFileName blocks until the dialog
// closes, so a timer started beforehand inspects the dialog from inside its event loop and then
// rejects it.
TEST(FileFilters, SuffixesOfThePatterns)
{
    EXPECT_EQ(FilterSuffixes(QString::fromLatin1(kCaptureFileFilter)), QStringList{QStringLiteral("cap")});
    // "*" has no suffix, the second *.log is a duplicate, and "*.c?p" has a wildcard in its
    // suffix, so only log and txt remain.
    EXPECT_EQ(FilterSuffixes(QStringLiteral("Logs|*.log; *.txt|Any|*|Same|*.log|Odd|*.c?p|")),
              (QStringList{QStringLiteral("log"), QStringLiteral("txt")}));
}

TEST(FileDialogs, TypeColumnShowsACaptureFilesTypeWhole)
{
    QTemporaryDir folder;
    QFile capture(folder.filePath(QStringLiteral("trace.cap")));
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    capture.close();

    FileDialogRequest request;
    request.strTitle = QStringLiteral("Open");
    request.strInitialFolder = folder.path();
    request.strFilter = QString::fromLatin1(kCaptureFileFilter);

    QString typeText;
    int nColumnWidth = -1;
    int nNeeded = 0;
    QTimer poll;
    int nTicks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!pDialog)
            return;
        auto* pTree = pDialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* pModel = pDialog->findChild<QFileSystemModel*>();
        if (pTree && pModel) {
            // Until the file's row is known the index is invalid and its text empty, which keeps
            // the poll going. Column 2 holds the type.
            const QModelIndex file = pModel->index(capture.fileName());
            typeText = pModel->index(file.row(), 2, file.parent()).data().toString();
        }
        // The folder is read in the background: wait for the file's row.
        if (typeText.isEmpty() && ++nTicks < 250)
            return;
        if (pTree) {
            nColumnWidth = pTree->header()->sectionSize(2);
            // Item views leave this margin on both sides of a cell's text, hence the doubling
            // below.
            const int nTextMargin = pTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pTree) + 1;
            nNeeded = pTree->fontMetrics().horizontalAdvance(typeText) + 2 * nTextMargin;
        }
        pDialog->reject();
    });
    // At 20 ms a tick, the limit of 250 ticks ends the wait after about five seconds. The dialog
    // is then rejected even without a type, so the test cannot hang.
    poll.start(20);
    CQtPrompter prompter(QStringLiteral("TavimoorNMS"), ProcessStopState());
    EXPECT_FALSE(prompter.GetOpenFileName(request));
    // An empty text would need almost no width, and the comparison below would pass without
    // testing anything.
    ASSERT_FALSE(typeText.isEmpty());
    EXPECT_GE(nColumnWidth, nNeeded) << typeText.toStdString();
}

} // namespace
