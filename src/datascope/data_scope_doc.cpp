// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/data_scope_doc.h"

#include "datascope/data_scope_view.h"

// Casts the document's first view; null when it is no CDataScopeView.
CDataScopeView* CDataScopeDoc::ScopeView() const
{
    return dynamic_cast<CDataScopeView*>(FirstView());
}
