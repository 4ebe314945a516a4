// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The OK (id 1, the default button) and Cancel (id 2) buttons of the
// preference dialogs.

class QDialog;
class QPushButton;

struct DialogButtons {
    QPushButton* pOk;
    QPushButton* pCancel;
};

DialogButtons MakeOkCancelButtons(QDialog* pDialog);
