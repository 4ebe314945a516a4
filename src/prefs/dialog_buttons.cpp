// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/dialog_buttons.h"

#include <QDialog>
#include <QPushButton>

// Builds both buttons as children of the dialog, which deletes them; the caller lays them out,
// orders the tabs and connects their clicks.
DialogButtons MakeOkCancelButtons(QDialog* pDialog)
{
    auto* pOk = new QPushButton(QStringLiteral("OK"), pDialog);
    pOk->setObjectName(QStringLiteral("button1"));
    pOk->setDefault(true);
    auto* pCancel = new QPushButton(QStringLiteral("Cancel"), pDialog);
    pCancel->setObjectName(QStringLiteral("button2"));
    pCancel->setAutoDefault(false);
    return {pOk, pCancel};
}
