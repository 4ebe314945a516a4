// SPDX-License-Identifier: GPL-3.0-or-later
#include "login_gate.h"

#include "login_dlg.h"

bool PassLoginGate(CPrompter& prompter)
{
    CLoginDlg dlg(prompter);
    return dlg.exec() == QDialog::Accepted;
}
