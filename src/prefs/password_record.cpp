// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_record.h"

#include "secret_bytes.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>

namespace {

// OWASP's minimum for Argon2id is 19 MiB and two passes; libsodium's
// interactive limits are above it.
constexpr unsigned long long kOpsLimit = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
static_assert(kOpsLimit >= 2 && kMemLimit >= 19u * 1024 * 1024);

const QByteArrayView kMagic(kVerifierMagic, sizeof kVerifierMagic - 1);
const QByteArrayView kArgon2idPrefix(crypto_pwhash_argon2id_STRPREFIX);
// A shifted record has the high byte of its count in this place, so a non-zero byte keeps the mark
// apart from shifted records with counts below 256.
static_assert(kVerifierMagic[1] != 0);

bool SodiumReady()
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure; the static keeps the answer for the whole run.
    static const bool bReady = sodium_init() >= 0;
    return bReady;
}

bool SameBytes(const char* pLeft, qsizetype nLeft, const char* pRight, qsizetype nRight)
{
    // For equal lengths the time taken does not tell where the bytes differ.
    return nLeft == nRight && (nLeft == 0 || sodium_memcmp(pLeft, pRight, std::size_t(nLeft)) == 0);
}

bool IsUtf8(const char* pBytes, qsizetype nLength)
{
    // Stateless makes a sequence cut off at the end an error instead of a wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString strDecoded = decoder.decode(QByteArrayView(pBytes, nLength));
    WipeText(strDecoded);
    return !decoder.hasError();
}

} // namespace

CStoredCredential::~CStoredCredential()
{
    sodium_memzero(m_szSecret, sizeof m_szSecret);
}

void CStoredCredential::Clear(Kind eKind)
{
    sodium_memzero(m_szSecret, sizeof m_szSecret);
    m_nLength = 0;
    m_eKind = eKind;
}

void CStoredCredential::Load(QByteArrayView bytes)
{
    Clear(Kind::Empty);
    if (bytes.isEmpty())
        return;
    if (bytes.startsWith(kMagic))
        LoadVerifier(bytes.sliced(kMagic.size()));
    else
        LoadShifted(bytes);
}

void CStoredCredential::LoadShifted(QByteArrayView bytes)
{
    m_eKind = Kind::Shifted;
    // Shorter than the count: the empty password.
    if (bytes.size() < 2)
        return;
    const auto* pBytes = reinterpret_cast<const unsigned char*>(bytes.data());
    // The count is little-endian: bytes 0x05 0x01 give 5 + 256 = 261.
    const qsizetype nCount = pBytes[0] | (pBytes[1] << 8);
    // A cut-off file ends the password at its end.
    const qsizetype nAvailable = std::min(nCount, bytes.size() - 2);
    for (qsizetype i = 0; i < nAvailable; ++i) {
        // Each byte was stored raised by its index, modulo 256: 0x61 0x63 0x65 decodes to 0x61
        // 0x62 0x63. A decoded zero ends the password before the count does.
        const auto cDecoded = static_cast<unsigned char>(pBytes[2 + i] - i);
        if (cDecoded == 0)
            return;
        if (m_nLength == kMaxPasswordBytes) {
            // No password this long can be typed: the file cannot be met.
            Clear(Kind::Damaged);
            return;
        }
        m_szSecret[m_nLength++] = static_cast<char>(cDecoded);
    }
}

void CStoredCredential::LoadVerifier(QByteArrayView body)
{
    // Takes off the one newline that BuildVerifierRecord appends; a second one would fail the
    // printable test.
    if (body.endsWith('\n'))
        body.chop(1);
    const bool bPrintable = std::all_of(body.begin(), body.end(), [](char c) { return c > ' ' && c < 0x7f; });
    // The size test leaves room for the closing zero that crypto_pwhash_str_verify needs; the
    // printable test also bars zero bytes inside the text.
    if (!body.startsWith(kArgon2idPrefix) || !bPrintable || body.size() >= qsizetype(sizeof m_szSecret)) {
        m_eKind = Kind::Damaged;
        return;
    }
    std::memcpy(m_szSecret, body.data(), std::size_t(body.size()));
    m_szSecret[body.size()] = 0;
    m_nLength = body.size();
    m_eKind = Kind::Verifier;
}

namespace {
// Western European and Korean Windows, and Latin-1 for any other single-byte
// text typed with the same characters.
constexpr const char* kOldFileCodePages[] = {"windows-1252", "windows-949", "ISO-8859-1"};
} // namespace

bool CStoredCredential::Matches(const QString& strEntered) const
{
    const CSecretBytes entered(strEntered);
    if (entered.Size() > kMaxPasswordBytes)
        return false;
    switch (m_eKind) {
    case Kind::Empty: return entered.Size() == 0;
    case Kind::Shifted: return MatchesShifted(entered, strEntered);
    case Kind::Verifier:
        // Salt and cost are read from the stored string, so records made with other limits still
        // verify.
        return SodiumReady()
               && crypto_pwhash_str_verify(m_szSecret, entered.Data(), static_cast<unsigned long long>(entered.Size()))
                      == 0;
    // These kinds hold no password to compare with, so every entry is refused, the empty one too.
    case Kind::None:
    case Kind::Unreadable:
    case Kind::Unprotected:
    case Kind::Damaged: break;
    }
    return false;
}

bool CStoredCredential::MatchesShifted(const CSecretBytes& entered, const QString& strEntered) const
{
    // An é stored in windows-1252 is the lone byte 0xE9, which is not valid UTF-8, so it goes on
    // to the code pages; typed as UTF-8 it is 0xC3 0xA9 and would not match directly.
    if (IsUtf8(m_szSecret, m_nLength))
        return SameBytes(entered.Data(), entered.Size(), m_szSecret, m_nLength);
    // Older files hold the text in the Windows code page they were written
    // with: the typed text is compared in each of them it can be written in.
    for (const char* szCodePage : kOldFileCodePages) {
        QStringEncoder encoder(szCodePage, QStringConverter::Flag::Stateless);
        if (!encoder.isValid())
            continue;
        QByteArray bytes = encoder.encode(strEntered);
        // A character the code page lacks sets the error, so its substitute byte cannot count as a
        // match.
        const bool bSame = !encoder.hasError() && SameBytes(bytes.constData(), bytes.size(), m_szSecret, m_nLength);
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
        if (bSame)
            return true;
    }
    return false;
}

bool BuildVerifierRecord(const QString& strPassword, QByteArray& record)
{
    const CSecretBytes password(strPassword);
    if (password.Size() > kMaxPasswordBytes || !SodiumReady())
        return false;
    char szHash[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(szHash, password.Data(), static_cast<unsigned long long>(password.Size()), kOpsLimit,
                              kMemLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return false;
    // The record is assigned only here, so a failure leaves the caller's array as it was.
    record = kMagic.toByteArray() + QByteArray(szHash) + '\n';
    return true;
}
