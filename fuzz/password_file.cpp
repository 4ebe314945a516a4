// SPDX-License-Identifier: GPL-3.0-or-later
// The password file reader on arbitrary bytes: either layout, any length.

#include "prefs/password_record.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CStoredCredential credential;
    credential.Load(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Hashing with the parameters of an arbitrary verifier string would test
    // libsodium's time and memory, not the reader.
    if (credential.GetKind() != CStoredCredential::Kind::Verifier) {
        credential.Matches(QString());
        credential.Matches(QStringLiteral("Secret1"));
        credential.Matches(QStringLiteral("abcde\u00ff"));
    }
    return 0;
}
