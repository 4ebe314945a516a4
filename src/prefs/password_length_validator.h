// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps a password edit to at most kMaxPasswordBytes bytes of UTF-8, so a
// longer password can be neither typed nor pasted.

#include <QValidator>

class CPasswordLengthValidator final : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& strInput, int& nPos) const override;
};
