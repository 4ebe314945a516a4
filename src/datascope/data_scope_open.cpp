// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/data_scope_open.h"

#include "datascope/capture_format.h"
#include "datascope/capture_markers.h"
#include "datascope/capture_reader.h"
#include "datascope/data_scope_doc.h"
#include "datascope/data_scope_frame.h"
#include "datascope/data_scope_view.h"
#include "devlink/device_source.h"
#include "devlink/device_text.h"
#include "platform/core/prompter.h"
#include "platform/ui/mdi_frame.h"
#include "settings/settings_keys.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

// Opens DataScope windows, for a device's port or for a capture file, and reloads the settings of
// open ones. Both openers get their window from OpenScopeDocument, which has the template make it.
// The port path then titles, binds and attaches the view. The file path reads the capture before
// any window exists, fills the timeline through LoadInSteps, starts over when the file is cut
// short, and ends with FinishReplay and the markers. Message boxes and progress updates can let
// other events run, so device and document are checked again after them.
DocTemplateFactories DataScopeTemplateFactories(CPrompter& prompter, ScopeOptions options, const IStopState& stopState)
{
    DocTemplateFactories factories;
    factories.makeDocument = [] { return std::make_unique<CDataScopeDoc>(); };
    factories.makeFrame = [] { return std::make_unique<CDataScopeFrame>(); };
    // Holds prompter and stopState by reference, so both must outlive the factories; options is
    // copied.
    factories.makeView = [&prompter, options, &stopState](CDocument&) -> CView* {
        auto* pView = new CDataScopeView(prompter, stopState, options);
        if (pView->IsTimelineReady())
            return pView;
        // Deleted before the message, so no half-made view exists while the box is open.
        delete pView;
        prompter.MessageBox(QStringLiteral("There is not enough memory for a DataScope window (%1 positions).")
                                .arg(options.nLiveCapacity),
                            CPrompter::Icon::Error);
        return nullptr;
    };
    return factories;
}

// The three texts go in with one arg() call: a device name that itself holds "%2" is not
// substituted again, as it would be with chained calls.
QString DataScopeTitle(const DeviceInfo& info, int nPort)
{
    return QStringLiteral("Data Scope-%1(%2) Port: %3")
        .arg(DisplayText(FieldBytes(info.name, kNameWidth)), QString::fromLatin1(IpText(info.ip)),
             QString::number(nPort));
}

namespace {
// Records a loading step gives the timeline between two looks at the events.
constexpr std::int64_t kLoadStepRecords = 200000;

// Gives a document only when its scope view exists too, so callers may use ScopeView() without a
// null check.
CDataScopeDoc* OpenScopeDocument(CMdiFrame& mainFrame)
{
    CDocTemplate* pTemplate = mainFrame.Templates().At(kDataScopeTemplatePosition);
    auto* pDoc = pTemplate ? dynamic_cast<CDataScopeDoc*>(pTemplate->OpenNewDocument()) : nullptr;
    return pDoc && pDoc->ScopeView() ? pDoc : nullptr;
}

// Times a capture is read again when it is cut short while it loads.
constexpr int kLoadAttempts = 3;

// Cancelled leaves the window open for the caller to close; after Gone the caller must not touch
// the document or its view.
enum class LoadEnd { Loaded, CutShort, Cancelled, Gone };

// A large capture loads in steps under a progress bar: the windows go on
// and the user may cancel, or close the window, meanwhile.
LoadEnd LoadInSteps(CPrompter& prompter, CCaptureLoader& loader, const QPointer<CDataScopeDoc>& doc,
                    const QString& strFullPath)
{
    std::unique_ptr<IProgress> pProgress;
    while (loader.Step(kLoadStepRecords)) {
        // Begun only after a step that leaves more to load, so a capture finished by its first
        // step shows no progress.
        if (!pProgress)
            pProgress = prompter.BeginProgress(QStringLiteral("Opening %1").arg(strFullPath));
        // Kept until the window has been checked: if the user both cancels and closes, Gone must
        // win, because the caller closes the document on Cancelled. Without a progress object
        // loading simply goes on.
        const bool bGoOn = !pProgress || pProgress->Update(loader.Percent());
        // The window may have been closed meanwhile: its timeline is gone.
        if (!doc || doc->IsClosing())
            return LoadEnd::Gone;
        if (!bGoOn)
            return LoadEnd::Cancelled;
    }
    // Step also ends the loop when the file was cut short, so the end of the loop alone does not
    // mean success.
    return loader.IsCutShort() ? LoadEnd::CutShort : LoadEnd::Loaded;
}

FileDialogRequest CaptureFileRequest()
{
    FileDialogRequest request;
    request.strDefaultExtension = QString::fromLatin1(kCaptureExtension);
    request.strFilter = QString::fromLatin1(kCaptureFileFilter);
    request.strInitialFolder = ReadSettingText(Setting::DefaultFilePath);
    return request;
}
} // namespace

CDataScopeView* OpenDataScopeForPort(CMdiFrame& mainFrame, IDeviceSource& source, DeviceKey key, int nPort)
{
    const std::optional<SourceDevice> device = source.Device(key);
    if (!device)
        return nullptr;
    // Tested before the connection, so a device that has dropped but still has its DataScope open
    // brings that window up too.
    if (source.ScopeView(key)) {
        mainFrame.Prompter().MessageBox(QStringLiteral("You're Scoping data for this session - ")
                                        + QString::fromLatin1(IpText(device->info.ip)));
        // The box ran a nested event loop: the window may have gone meanwhile.
        if (auto* pOpen = dynamic_cast<CDataScopeView*>(source.ScopeView(key)))
            mainFrame.ActivateChildFrame(pOpen->GetParentFrame());
        return nullptr;
    }
    if (!device->IsConnected())
        return nullptr;
    CDataScopeDoc* pDoc = OpenScopeDocument(mainFrame);
    if (!pDoc)
        return nullptr;
    // Making the window may have run a nested loop (a memory notice).
    const std::optional<SourceDevice> still = source.Device(key);
    // The window is still unbound here, so closing it makes the view's OnDestroy return before it
    // calls the source.
    if (!still || !still->IsConnected()) {
        pDoc->CloseDocument();
        return nullptr;
    }
    // Uses the second lookup, so the title shows the device as it is after the window was made.
    pDoc->SetTitle(DataScopeTitle(still->info, nPort));
    CDataScopeView* pView = pDoc->ScopeView();
    // Binding comes before attaching: the view needs its source and key to stop and detach itself
    // when it is destroyed.
    pView->Bind(source, key, nPort);
    source.AttachScopeWindow(key, pDoc, pView);
    source.Stop(key, kAllPorts);
    return pView;
}

CDataScopeView* OpenCaptureFile(CMdiFrame& mainFrame)
{
    CPrompter& prompter = mainFrame.Prompter();
    FileDialogRequest request = CaptureFileRequest();
    request.strTitle = QStringLiteral("Open");
    request.strInitialName = QStringLiteral("*.cap");
    const std::optional<QString> path = prompter.GetOpenFileName(request);
    if (!path)
        return nullptr;

    CaptureContents contents;
    QString strRefusal;
    // A refused file ends here, before a window is made, so there is nothing to close.
    if (!ReadCaptureFile(*path, contents, &strRefusal)) {
        prompter.MessageBox(strRefusal);
        return nullptr;
    }
    CDataScopeDoc* pDoc = OpenScopeDocument(mainFrame);
    if (!pDoc)
        return nullptr;
    const QString strFullPath = QDir::toNativeSeparators(QFileInfo(*path).absoluteFilePath());
    pDoc->SetTitle(strFullPath);
    CDataScopeView* pView = pDoc->ScopeView();
    // The saved path keeps Qt's separators, as does the path the markers are read from; the native
    // form is for display.
    pView->Capture().SetSavedPath(QFileInfo(*path).absoluteFilePath());
    bool bCutWhileOpening = false;
    // The loop has no end condition of its own: a full load breaks out, and a failure, a cancel or
    // the third cut-short pass returns. Each pass begins a new replay on the same view.
    for (int nAttempt = 1;; ++nAttempt) {
        QString strError;
        std::unique_ptr<CCaptureLoader> pLoader = pView->BeginReplay(contents, &strError);
        if (!pLoader) {
            pDoc->CloseDocument();
            prompter.MessageBox(strError, CPrompter::Icon::Error);
            return nullptr;
        }
        // Turns null when the document is destroyed during loading, which the plain pDoc would not
        // show.
        const QPointer<CDataScopeDoc> doc(pDoc);
        const LoadEnd end = LoadInSteps(prompter, *pLoader, doc, strFullPath);
        // The loader was built on contents, so it is dropped before contents is read anew below.
        pLoader.reset();
        if (end == LoadEnd::Gone)
            return nullptr;
        if (end == LoadEnd::Cancelled) {
            doc->CloseDocument();
            return nullptr;
        }
        if (end == LoadEnd::Loaded)
            break;
        // Another program cut the file short meanwhile: what it still holds
        // is read again, as often as that is needed within reason.
        bCutWhileOpening = true;
        // The attempt count is tested first, so the third cut-short load does not read the file
        // again. After the first or second, a successful read leads to another pass, and a refused
        // one puts its own reason in the message.
        if (nAttempt == kLoadAttempts || !ReadCaptureFile(*path, contents, &strRefusal)) {
            pDoc->CloseDocument();
            prompter.MessageBox(QStringLiteral("%1 is damaged.\n%2\n%3")
                                    .arg(strFullPath, QString::fromLatin1(kCutShortWhileReadText),
                                         nAttempt == kLoadAttempts ? QStringLiteral("It is not shown.") : strRefusal));
            return nullptr;
        }
    }
    // Runs once, after the last step: the loader fills the timeline directly, so the view's
    // content height and follow position are worked out only here.
    pView->FinishReplay(contents);
    pView->Capture().SetMarkers(ReadCaptureMarkers(QFileInfo(*path).absoluteFilePath()));
    if (!pView->Capture().Markers().marks.empty())
        pView->ShowMarkers();
    // Judged on the latest read, so after a retry the problem named belongs to the records now
    // shown. The window stays open, unlike on the failures above.
    if (!contents.IsWellFormed())
        prompter.MessageBox(QStringLiteral("%1 is damaged.\n%2%3\nThe complete records before the damage are shown.")
                                .arg(strFullPath,
                                     bCutWhileOpening ? QStringLiteral("It was cut short by another program while it "
                                                                       "was opened. ")
                                                      : QString(),
                                     contents.strProblem));
    return pView;
}

void ReloadScopeViews(const CDocTemplateList& templates)
{
    const CDocTemplate* pTemplate = templates.At(kDataScopeTemplatePosition);
    if (!pTemplate)
        return;
    // Documents of another type or without a scope view are passed over.
    for (const auto& pDoc : pTemplate->Documents()) {
        if (auto* pScopeDoc = dynamic_cast<CDataScopeDoc*>(pDoc.get()); pScopeDoc && pScopeDoc->ScopeView())
            pScopeDoc->ScopeView()->ReloadSettings();
    }
}
