// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls that Tab visits after a given one, as the dialog's focus
// chain and the controls' focus policies decide.

#include <QList>
#include <QWidget>

inline QList<QWidget*> TabChain(QWidget* pFrom, int nSteps)
{
    QList<QWidget*> chain;
    for (QWidget* p = pFrom->nextInFocusChain(); p != nullptr && chain.size() < nSteps; p = p->nextInFocusChain()) {
        if ((p->focusPolicy() & Qt::TabFocus) && p->isEnabled())
            chain.append(p);
        if (p == pFrom)
            break;
    }
    return chain;
}
