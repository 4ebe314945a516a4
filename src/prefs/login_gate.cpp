// SPDX-License-Identifier: GPL-3.0-or-later
#include "login_gate.h"

#include "login_dlg.h"
#include "password_store.h"

bool PassLoginGate(CPrompter& prompter)
{
    // Without a password the dialog is not built at all: its widgets would
    // load the fonts before the device port listens.
    CStoredCredential credential;
    ReadPasswordFile(PasswordFilePath(), credential);
    if (credential.GetKind() == CStoredCredential::Kind::None)
        return true;
    CLoginDlg dlg(prompter);
    return dlg.exec() == QDialog::Accepted;
}
