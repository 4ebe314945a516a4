// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_length_validator.h"

#include "password_record.h"
#include "secret_bytes.h"

QValidator::State CPasswordLengthValidator::validate(QString& strInput, int&) const
{
    // Bytes are counted, not characters; Invalid makes the edit refuse the change outright.
    return CSecretBytes(strInput).Size() <= kMaxPasswordBytes ? Acceptable : Invalid;
}
