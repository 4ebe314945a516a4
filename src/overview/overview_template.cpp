// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/overview_template.h"

#include "overview/overview_doc.h"
#include "overview/overview_view.h"
#include "platform/ui/child_frame.h"

// Hands out three lambdas that each build a new object per call; the view one owns the moved-in
// provider.
DocTemplateFactories OverviewTemplateFactories(std::function<OverviewHost()> hostProvider)
{
    DocTemplateFactories factories;
    factories.makeDocument = [] { return std::make_unique<CTavimoorNMSDoc>(); };
    factories.makeFrame = [] { return std::make_unique<CMdiChildFrame>(); };
    factories.makeView = [hostProvider = std::move(hostProvider)](CDocument&) -> CView* {
        OverviewHost host = hostProvider ? hostProvider() : OverviewHost{};
        // The view's constructor dereferences pSource at once, so this check must come first; a
        // failed one yields no view.
        if (!host.IsComplete())
            return nullptr;
        return new CTavimoorNMSView(std::move(host));
    };
    return factories;
}
