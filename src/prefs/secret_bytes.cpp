// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_bytes.h"

#include <sodium.h>

CSecretBytes::CSecretBytes(const QString& text) : m_baBytes(text.toUtf8()) {}

CSecretBytes::~CSecretBytes()
{
    if (!m_baBytes.isEmpty())
        sodium_memzero(m_baBytes.data(), std::size_t(m_baBytes.size()));
}

void WipeText(QString& text)
{
    // A shared text is only let go: its other owner (an edit still showing
    // it) keeps the characters. Callers clear the edit first where they can.
    if (!text.isEmpty() && text.isDetached())
        sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}
