// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt_prompter.h"

#include "platform/ui/color_ref.h"
#include "platform/ui/file_filter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include <cstdio>

namespace {

// Puts the prompter's questions into Qt dialogs, each over the active modal dialog or else the
// active window. Most calls block in a nested event loop until the user answers, and a cancelled
// chooser or text entry comes back as an empty optional. With a stop requested, questions that
// check for it return at once with No, nothing or a null progress. Notices work differently: they
// are modeless, and one dialog at a time stands for all that arrive while it is open.
QWidget* DialogParent()
{
    if (QWidget* pModal = QApplication::activeModalWidget())
        return pModal;
    return QApplication::activeWindow();
}

// Qt's own dialog sizes its type column for a short word; the types of the
// filter's files (".cap" reads "Packet Capture (PCAP)") get room to show whole.
// A native dialog lays out its own columns.
void MakeRoomForFileTypes(QFileDialog& dialog, const QString& strFilter)
{
    // Found by the object name inside Qt's own dialog. Without that tree, or with fewer than three
    // columns, nothing is changed.
    auto* pTree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!pTree || pTree->header()->count() < 3)
        return;
    constexpr int kTypeColumn = 2;
    const QMimeDatabase mimes;
    const QFontMetrics metrics(pTree->font());
    int nWidest = 0;
    for (const QString& suffix : FilterSuffixes(strFilter)) {
        // Matches by suffix alone, so no file of that name has to exist. Unknown suffixes give the
        // default type, which is left out of the width.
        const QMimeType type = mimes.mimeTypeForFile(QStringLiteral("file.") + suffix, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault())
            nWidest = std::max(nWidest, metrics.horizontalAdvance(type.comment()));
    }
    // The cell's margins on both sides and the header's own.
    const int nMargins = 4 * pTree->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, pTree)
                         + 2 * pTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pTree) + 8;
    QHeaderView* pHeader = pTree->header();
    // The column is only widened, never narrowed. Header margin 4 and focus margin 2 would add 16
    // + 4 + 8 = 28 pixels to the widest text.
    if (nWidest > 0 && pHeader->sectionSize(kTypeColumn) < nWidest + nMargins)
        pHeader->resizeSection(kTypeColumn, nWidest + nMargins);
}

// A short text would make the box narrower than its caption: the window
// manager then cuts the title. The box is made wide enough for the caption
// and the title bar's icon and buttons.
void FitCaption(QMessageBox& box)
{
    auto* pGrid = qobject_cast<QGridLayout*>(box.layout());
    if (!pGrid)
        return;
    // Measured in the title bar's font, which can differ from the font of the box.
    const QFontMetrics metrics(QApplication::font("QWorkspaceTitleBar"));
    // Four title bar heights stand for the icon and buttons: a height of 24 reserves 96 pixels.
    const int nTitleBarRoom = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int nWidth = metrics.horizontalAdvance(box.windowTitle()) + nTitleBarRoom;
    // A spacer of no height across all columns of a new last row forces the width through the
    // layout. A plain resize would not last, as the message box takes its size from its layout.
    // The layout owns the item.
    pGrid->addItem(new QSpacerItem(nWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), pGrid->rowCount(), 0, 1,
                   pGrid->columnCount());
}

std::optional<QString> RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(DialogParent(), request.strTitle);
    dialog.setAcceptMode(mode);
    // Saving has to accept a name that does not exist yet; opening does not.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before an existing file is replaced, after adding the suffix.
    dialog.setDefaultSuffix(request.strDefaultExtension);
    const QStringList filters = QtNameFilters(request.strFilter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDirectory(request.strInitialFolder.isEmpty() ? QDir::currentPath() : request.strInitialFolder);
    if (!request.strInitialName.isEmpty())
        dialog.selectFile(request.strInitialName);
    MakeRoomForFileTypes(dialog, request.strFilter);
    // Cancelling and accepting without a file look the same to the caller.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace

CQtPrompter::CQtPrompter(QString strCaption, const IStopState& stop) : m_strCaption(std::move(strCaption)), m_stop(stop)
{
}

void CQtPrompter::MessageBox(const QString& text, Icon icon)
{
    // A stop asks nothing; what the box would say goes to standard error.
    if (m_stop.IsStopRequested()) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    // Whatever is neither Information nor Error is shown as a warning.
    const QMessageBox::Icon qtIcon = icon == Icon::Information ? QMessageBox::Information
                                     : icon == Icon::Error     ? QMessageBox::Critical
                                                               : QMessageBox::Warning;
    QMessageBox box(qtIcon, m_strCaption, text, QMessageBox::Ok, DialogParent());
    FitCaption(box);
    box.exec();
}

bool CQtPrompter::AskYesNo(const QString& text)
{
    // No keeps what there is.
    if (m_stop.IsStopRequested())
        return false;
    QMessageBox box(QMessageBox::Question, m_strCaption, text, QMessageBox::Yes | QMessageBox::No, DialogParent());
    FitCaption(box);
    // Enter pressed without looking answers No, and so does Escape; only an explicit Yes returns
    // true.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> CQtPrompter::GetOpenFileName(const FileDialogRequest& request)
{
    if (m_stop.IsStopRequested())
        return std::nullopt;
    return RunFileDialog(request, QFileDialog::AcceptOpen);
}

std::optional<QString> CQtPrompter::GetSaveFileName(const FileDialogRequest& request)
{
    if (m_stop.IsStopRequested())
        return std::nullopt;
    return RunFileDialog(request, QFileDialog::AcceptSave);
}

std::optional<std::uint32_t> CQtPrompter::ChooseColor(std::uint32_t crInitial)
{
    const QColor chosen = QColorDialog::getColor(ColorFromRef(crInitial), DialogParent());
    // Qt returns an invalid colour on cancel, which keeps it apart from a chosen black.
    if (!chosen.isValid())
        return std::nullopt;
    return RefFromColor(chosen);
}

std::optional<QString> CQtPrompter::BrowseForFolder(const QString& title, const QString& strInitialFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(DialogParent(), title, strInitialFolder);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void CQtPrompter::Beep(int, int)
{
    // Qt's beep takes neither pitch nor length, so both arguments are ignored.
    QApplication::beep();
}

void CQtPrompter::ShowNotice(const QString& text)
{
    // The QPointer turns null when the dialog deletes itself, so it tells whether a notice is
    // still open. If one is, the new text is not shown, only counted: the second notice gives "1
    // more since this one", the third "2 more".
    if (m_pNotice) {
        ++m_nLaterNotices;
        if (auto* pLater = m_pNotice->findChild<QLabel*>(QStringLiteral("laterNotices"))) {
            pLater->setText(QStringLiteral("%1 more since this one").arg(m_nLaterNotices));
            pLater->show();
        }
        return;
    }
    m_nLaterNotices = 0;
    // No parent that could go while it is shown; it deletes itself on OK.
    auto* pNotice = new QDialog(nullptr, Qt::Dialog);
    pNotice->setObjectName(QStringLiteral("notice"));
    // Without this a dismissed dialog would stay behind hidden, m_pNotice would stay set and later
    // notices would only be counted out of sight.
    pNotice->setAttribute(Qt::WA_DeleteOnClose);
    pNotice->setWindowTitle(m_strCaption);
    // The caller goes on at once after show(); no nested event loop waits for OK.
    pNotice->setModal(false);
    auto* pLayout = new QVBoxLayout(pNotice);
    auto* pText = new QPlainTextEdit(text, pNotice);
    pText->setObjectName(QStringLiteral("noticeText"));
    pText->setReadOnly(true);
    pLayout->addWidget(pText);
    auto* pLater = new QLabel(pNotice);
    // The lookup at the top finds the label by this name; it stays hidden until a second notice
    // comes.
    pLater->setObjectName(QStringLiteral("laterNotices"));
    pLater->hide();
    pLayout->addWidget(pLater);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, pNotice);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pNotice, &QDialog::accept);
    pLayout->addWidget(pButtons);
    // Long texts scroll inside a box that fits the screen.
    pNotice->resize(480, 320);
    m_pNotice = pNotice;
    pNotice->show();
}

namespace {
// Shown after a short while only, so quick tasks do not flash a window.
class CQtProgress final : public IProgress {
public:
    explicit CQtProgress(const QString& text) : m_dialog(text, QStringLiteral("Cancel"), 0, 100, DialogParent())
    {
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(400);
        // By default Qt resets and hides the dialog when the value reaches 100. With both off, a
        // task that reports 100 early keeps its window.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        // The first value starts the clock for the 400 ms delay.
        m_dialog.setValue(0);
    }
    bool Update(int nPercent) override
    {
        // Out-of-range values are held to the ends: 130 shows as 100, -5 as 0.
        m_dialog.setValue(std::clamp(nPercent, 0, 100));
        // The working task keeps the event loop from running, so repaints and the Cancel click get
        // through here. Other handlers can run too, and callers must expect that during Update.
        QCoreApplication::processEvents();
        // Read after the events, so a click just handled counts in this call. False tells the task
        // to end.
        return !m_dialog.wasCanceled() && !StopIsRequested();
    }

private:
    QProgressDialog m_dialog;
};
} // namespace

std::unique_ptr<IProgress> CQtPrompter::BeginProgress(const QString& text)
{
    // Callers get null here and must test for it before calling Update.
    if (StopIsRequested())
        return nullptr;
    return std::make_unique<CQtProgress>(text);
}

std::optional<QString> CQtPrompter::AskText(const QString& title, const QString& label)
{
    if (StopIsRequested())
        return std::nullopt;
    // The flag keeps OK with an empty field, which returns an empty string, apart from Cancel,
    // which returns nothing.
    bool bOk = false;
    const QString strText = QInputDialog::getText(DialogParent(), title, label, QLineEdit::Normal, QString(), &bOk);
    if (!bOk)
        return std::nullopt;
    return strText;
}
