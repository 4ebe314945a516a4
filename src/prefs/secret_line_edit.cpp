// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_line_edit.h"

#include "password_length_validator.h"

#include <sodium.h>

CSecretLineEdit::CSecretLineEdit(QWidget* pParent) : QLineEdit(pParent)
{
    setEchoMode(QLineEdit::Password);
    setValidator(new CPasswordLengthValidator(this));
}

CSecretLineEdit::~CSecretLineEdit()
{
    Wipe();
}

void CSecretLineEdit::Wipe()
{
    // text() shares the edit's own buffer: writing through it overwrites the
    // characters where the edit keeps them, before clear() lets them go.
    // A text set from a constant is not the edit's own storage but read-only
    // memory, and holds no typed secret: it is only let go.
    QString text = QLineEdit::text();
    if (!text.isEmpty() && text.data_ptr().isMutable())
        sodium_memzero(const_cast<QChar*>(text.constData()), std::size_t(text.size()) * sizeof(QChar));
    clear();
}
