// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the password file holds and how a typed password is checked against
// it. Two layouts are read: the shifted layout of older files, which keeps
// the password itself and is therefore never written, and our verifier
// record, an Argon2id hash string behind a magic prefix.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sodium.h>

class CSecretBytes;

// A password has at most this many bytes (UTF-8).
inline constexpr qsizetype kMaxPasswordBytes = 99;

// Byte 1 is not 0: in the shifted layout it is the high byte of a count of
// at most 99, so no shifted-layout file starts like a verifier record.
inline constexpr char kVerifierMagic[] = "TNPW1\n";

class CStoredCredential {
public:
    enum class Kind {
        None,        // no password file: no password set
        Unreadable,  // the file exists but cannot be read
        Unprotected, // others than root or the file's owner (who runs the console) can change it
        Damaged,     // the file's content is neither layout
        Empty,       // the empty placeholder: the empty password
        Shifted,     // a shifted-layout password, decoded
        Verifier,    // an Argon2id verifier string
    };

    CStoredCredential() = default;
    ~CStoredCredential();
    CStoredCredential(const CStoredCredential&) = delete;
    CStoredCredential& operator=(const CStoredCredential&) = delete;

    // Forgets the content (wiping it) and takes a kind without content.
    void Clear(Kind eKind = Kind::None);
    // Takes the content of a password file that exists.
    void Load(QByteArrayView bytes);

    Kind GetKind() const { return m_eKind; }
    // True when the typed text is the password; never for a file that
    // cannot be read or understood.
    bool Matches(const QString& strEntered) const;

private:
    bool MatchesShifted(const CSecretBytes& entered, const QString& strEntered) const;
    void LoadShifted(QByteArrayView bytes);
    void LoadVerifier(QByteArrayView body);

    Kind m_eKind = Kind::None;
    // The decoded password or the NUL-terminated verifier string.
    char m_szSecret[crypto_pwhash_STRBYTES] = {};
    qsizetype m_nLength = 0;
};

// The verifier record of a password of at most kMaxPasswordBytes bytes;
// false when the password is too long or hashing failed.
bool BuildVerifierRecord(const QString& strPassword, QByteArray& record);
