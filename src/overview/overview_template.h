// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The factories of the group overview template (resource 129): document,
// plain MDI child frame and list view. The host is asked for when a view is
// made, so the template can be registered before the main frame exists.

#include "overview/overview_host.h"
#include "platform/ui/doc_template.h"

DocTemplateFactories OverviewTemplateFactories(std::function<OverviewHost()> hostProvider);
