// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/port_window.h"

#include "devlink/device_source.h"
#include "devlink/device_text.h"
#include "platform/core/prompter.h"
#include "platform/ui/mdi_frame.h"
#include "platform/ui/view.h"
#include "port/port_doc.h"
#include "port/port_frame.h"
#include "port/sendaric.h"

// Supplies the document, frame and view makers for port windows, and opens or raises the window of
// one device. OpenPortWindow looks first for an existing port window, then for a DataScope window,
// and creates a document only when there is neither. The new view comes from the factory here,
// already bound to the source. The key has to be set on the view before its rows are filled, and
// the window is attached to the source before the port reports start.
DocTemplateFactories PortTemplateFactories(std::function<IDeviceSource*()> sourceProvider, PortOptions options)
{
    return DocTemplateFactories{
        [] { return std::make_unique<CPortDoc>(); },
        [] { return std::make_unique<CPortFrame>(); },
        [sourceProvider = std::move(sourceProvider), options](CDocument&) -> CView* {
            // With no provider, or a provider that returns null, no view is made.
            IDeviceSource* pSource = sourceProvider ? sourceProvider() : nullptr;
            return pSource ? new CSendaric(*pSource, options) : nullptr;
        },
    };
}

QString PortWindowTitle(const DeviceInfo& info)
{
    return DisplayText(FieldBytes(info.name, kNameWidth)) + QLatin1Char('-') + QString::fromLatin1(IpText(info.ip));
}

namespace {
void BringForward(CMdiFrame& mainFrame, CView* pView)
{
    if (pView && pView->GetParentFrame())
        mainFrame.ActivateChildFrame(pView->GetParentFrame());
}
} // namespace

void OpenPortWindow(CMdiFrame& mainFrame, IDeviceSource& source, DeviceKey key)
{
    if (!source.InfoOf(key))
        return;
    if (source.PortDoc(key)) {
        BringForward(mainFrame, dynamic_cast<CView*>(source.PortView(key)));
        return;
    }
    if (source.ScopeDoc(key)) {
        mainFrame.Prompter().MessageBox(
            QStringLiteral("You're scoping data for this device.\nPlease close Data Scope window and try again"));
        // The box ran a nested event loop: the DataScope may have gone meanwhile.
        BringForward(mainFrame, dynamic_cast<CView*>(source.ScopeView(key)));
        return;
    }
    CDocTemplate* pTemplate = mainFrame.Templates().At(kPortTemplatePosition);
    CDocument* pDoc = pTemplate ? pTemplate->OpenNewDocument() : nullptr;
    if (!pDoc)
        return;
    // A document of another type, or one that has no view, is closed again rather than left as an
    // empty window.
    auto* pPortDoc = dynamic_cast<CPortDoc*>(pDoc);
    CSendaric* pView = pPortDoc ? pPortDoc->PortView() : nullptr;
    if (!pView) {
        pDoc->CloseDocument();
        return;
    }
    // Making the window may have run a nested loop.
    const DeviceInfo* pInfo = source.InfoOf(key);
    // The device can have gone since the check at the top, so it is looked up again by key. The
    // new document is closed before anything was attached to the source.
    if (!pInfo) {
        pDoc->CloseDocument();
        return;
    }
    pDoc->SetTitle(PortWindowTitle(*pInfo));
    pView->SetDevice(key);
    pView->RefillPorts();
    source.AttachPortWindow(key, pPortDoc, pView);
    source.StartMonitor(key);
}
