// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/view.h"

// Runs OnDestroy at most once; the flag is set first, so nested calls return.
CView::~CView() = default;

void CView::DestroyView()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    OnDestroy();
}
