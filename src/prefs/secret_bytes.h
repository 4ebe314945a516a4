// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Typed passwords as bytes that are wiped when they go out of scope, and a
// wipe for the text copies a dialog takes from its edits.

#include <QByteArray>
#include <QString>

class CSecretBytes {
public:
    // The UTF-8 bytes of a typed password.
    explicit CSecretBytes(const QString& text);
    ~CSecretBytes();
    CSecretBytes(const CSecretBytes&) = delete;
    CSecretBytes& operator=(const CSecretBytes&) = delete;

    const char* Data() const { return m_baBytes.constData(); }
    qsizetype Size() const { return m_baBytes.size(); }

private:
    QByteArray m_baBytes;
};

// Overwrites the characters of a text this code holds alone, then empties it.
void WipeText(QString& text);
