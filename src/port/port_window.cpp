// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/port_window.h"

#include "devlink/device_link.h"
#include "devlink/device_text.h"
#include "platform/core/prompter.h"
#include "platform/ui/mdi_frame.h"
#include "platform/ui/view.h"
#include "port/port_doc.h"
#include "port/port_frame.h"
#include "port/sendaric.h"

DocTemplateFactories PortTemplateFactories(std::function<CDeviceLink*()> linkProvider, PortOptions options)
{
    return DocTemplateFactories{
        [] { return std::make_unique<CPortDoc>(); },
        [] { return std::make_unique<CPortFrame>(); },
        [linkProvider = std::move(linkProvider), options](CDocument&) -> CView* {
            CDeviceLink* pLink = linkProvider ? linkProvider() : nullptr;
            return pLink ? new CSendaric(*pLink, options) : nullptr;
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

void OpenPortWindow(CMdiFrame& mainFrame, CDeviceLink& link, int nSlot)
{
    if (nSlot < 0 || nSlot >= link.SlotCount())
        return;
    CDeviceSocket& slot = link.Slot(nSlot);
    if (slot.PortDoc()) {
        BringForward(mainFrame, dynamic_cast<CView*>(slot.PortFormView()));
        return;
    }
    if (slot.ScopeDoc()) {
        mainFrame.Prompter().MessageBox(
            QStringLiteral("You're scoping data for this device.\nPlease close Data Scope window and try again"));
        // The box ran a nested event loop: the DataScope may have gone meanwhile.
        BringForward(mainFrame, dynamic_cast<CView*>(slot.ScopeView()));
        return;
    }
    CDocTemplate* pTemplate = mainFrame.Templates().At(kPortTemplatePosition);
    CDocument* pDoc = pTemplate ? pTemplate->OpenNewDocument() : nullptr;
    if (!pDoc)
        return;
    auto* pPortDoc = dynamic_cast<CPortDoc*>(pDoc);
    CSendaric* pView = pPortDoc ? pPortDoc->PortView() : nullptr;
    if (!pView) {
        pDoc->CloseDocument();
        return;
    }
    pDoc->SetTitle(PortWindowTitle(slot.m_info));
    pView->SetSlot(nSlot);
    pView->RefillPorts();
    link.AttachPortWindow(nSlot, pPortDoc, pView);
    link.SendCommand(CMD_MONITOR_START, kAllPorts, nSlot);
}
