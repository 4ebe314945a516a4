// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/password_record.h"

#include "system_folder_sandbox.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using Kind = CStoredCredential::Kind;

QString Repeat(QChar c, int n)
{
    // QString takes the length first and the character second, the reverse of this helper's order.
    return QString(n, c);
}

// One table row: file is handed to Load and strEntry to Matches, and bMatches is the answer
// expected. A row written with {} gets an empty byte array or string.
struct MatchCase {
    const char* pszName;
    QByteArray file;
    QString strEntry;
    bool bMatches;
};

// GoogleTest finds this overload through the namespace of MatchCase and uses it to show the row's
// name when a test fails. Without it the parameter would be printed as raw bytes.
void PrintTo(const MatchCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class CStoredCredentialMatchTest : public ::testing::TestWithParam<MatchCase> {};

// A new credential is built for each row, so nothing loaded for one row can affect the next.
TEST_P(CStoredCredentialMatchTest, ComparesExactly)
{
    CStoredCredential credential;
    credential.Load(GetParam().file);
    EXPECT_EQ(credential.Matches(GetParam().strEntry), GetParam().bMatches);
}

const QByteArray kSecret = ShiftedLayout("Secret1");

// No name generator is given, so the tests are numbered in row order and a row put in the middle
// renumbers those after it. Literals with an embedded zero carry an explicit length, because the
// plain char pointer constructor would stop at the zero: QByteArray("ab\0cd", 5) keeps five bytes.
// The Korean literals are split before "1" because a hex escape takes in each hex digit that
// follows it. The last two rows sit on the length limit: 99 bytes match, and an entry of 100 is
// not cut down to fit.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CStoredCredentialMatchTest,
    ::testing::Values(
        MatchCase{"empty placeholder, empty entry", {}, {}, true},
        MatchCase{"empty placeholder, other entry", {}, QStringLiteral("x"), false},
        MatchCase{"shifted, exact text", kSecret, QStringLiteral("Secret1"), true},
        MatchCase{"shifted, other case", kSecret, QStringLiteral("secret1"), false},
        MatchCase{"shifted, one character less", kSecret, QStringLiteral("Secret"), false},
        MatchCase{"shifted, one character more", kSecret, QStringLiteral("Secret12"), false},
        MatchCase{"shifted, empty entry", kSecret, {}, false},
        MatchCase{"count 0 holds the empty password", ShiftedLayout({}), {}, true},
        MatchCase{"count 0 refuses text", ShiftedLayout({}), QStringLiteral("a"), false},
        MatchCase{"1-byte file holds the empty password", QByteArray("\x05", 1), {}, true},
        MatchCase{"1-byte file refuses text", QByteArray("\x05", 1), QStringLiteral("a"), false},
        MatchCase{"ends at the first byte that decodes to 0", ShiftedLayout(QByteArray("ab\0cd", 5)),
                  QStringLiteral("ab"), true},
        MatchCase{"bytes after the count are not part of it", ShiftedLayout("abc") + "zz", QStringLiteral("abc"), true},
        MatchCase{"a cut-off file ends at its end", ShiftedLayout("abc", 10), QStringLiteral("abc"), true},
        MatchCase{"count over 99 ending early", ShiftedLayout(QByteArray("abc\0", 4), 300), QStringLiteral("abc"),
                  true},
        MatchCase{"UTF-8 text", ShiftedLayout(QStringLiteral("Grüße").toUtf8()), QStringLiteral("Grüße"), true},
        MatchCase{"single-byte code page text, shifted past 255", ShiftedLayout("abcde\xff"),
                  QStringLiteral("abcde\u00ff"), true},
        MatchCase{"single-byte text refuses other characters", ShiftedLayout("abcde\xff"),
                  QStringLiteral("abcde\u0178"), false},
        // Files written on Windows hold the bytes of its code page.
        MatchCase{"Windows-1252 text", ShiftedLayout("Pr\x80is"), QStringLiteral("Pr\u20acis"), true},
        MatchCase{"Windows-1252 text, other sign", ShiftedLayout("Pr\x80is"), QStringLiteral("Pr\u00a4is"), false},
        MatchCase{"Korean CP949 text",
                  ShiftedLayout("\xba\xf1\xb9\xd0"
                                "1"),
                  QStringLiteral("\ube44\ubc001"), true},
        MatchCase{"Korean CP949 text, other syllable",
                  ShiftedLayout("\xba\xf1\xb9\xd0"
                                "1"),
                  QStringLiteral("\ube44\ubc011"), false},
        MatchCase{"99 bytes", ShiftedLayout(QByteArray(99, 'p')), Repeat(u'p', 99), true},
        MatchCase{"99 bytes, entry of 100", ShiftedLayout(QByteArray(99, 'p')), Repeat(u'p', 100), false}));

TEST(StoredCredential, KindsOfContent)
{
    // The rows work as near pairs. No bytes give Empty while a single zero byte gives Shifted, and
    // 100 characters are Damaged although 99 still match in the table above. The $argon2i$ row has
    // the same parameters as the accepted $argon2id$ row, so the variant name alone decides. The
    // explicit length of 17 keeps the zero byte and the "$m" behind it. A newline at the end of a
    // verifier is accepted.
    const struct {
        QByteArray file;
        Kind eKind;
    } cases[] = {
        {{}, Kind::Empty},
        {QByteArray("\x00", 1), Kind::Shifted},
        {ShiftedLayout("abc"), Kind::Shifted},
        {ShiftedLayout(QByteArray(100, 'p')), Kind::Damaged},
        {QByteArray(kVerifierMagic), Kind::Damaged},
        {QByteArray(kVerifierMagic) + "$argon2i$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA", Kind::Damaged},
        {QByteArray(kVerifierMagic) + "$argon2id$v=19 m=65536", Kind::Damaged},
        {QByteArray(kVerifierMagic) + QByteArray("$argon2id$v=19\0$m", 17), Kind::Damaged},
        {QByteArray(kVerifierMagic) + "$argon2id$" + QByteArray(200, 'a'), Kind::Damaged},
        {QByteArray(kVerifierMagic) + "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA\n", Kind::Verifier},
    };
    for (const auto& c : cases) {
        CStoredCredential credential;
        credential.Load(c.file);
        // The content is printed in hex because rows can hold zero bytes, which would cut off
        // plain text output.
        EXPECT_EQ(credential.GetKind(), c.eKind) << c.file.toHex().toStdString();
    }
}

TEST(StoredCredential, NothingMatchesWhatCannotBeRead)
{
    // These two kinds describe a file that gave no content, so they are set through Clear and not
    // through Load. The empty entry matters most here: it matches an empty placeholder but must
    // not match a missing or unreadable file.
    for (Kind eKind : {Kind::None, Kind::Unreadable}) {
        CStoredCredential credential;
        credential.Clear(eKind);
        EXPECT_FALSE(credential.Matches({}));
        EXPECT_FALSE(credential.Matches(QStringLiteral("a")));
    }
    CStoredCredential damaged;
    damaged.Load(QByteArray(kVerifierMagic) + "garbage");
    EXPECT_FALSE(damaged.Matches({}));
    // The entry equals the text behind the magic, so a comparison that fell back to plain text
    // would be caught.
    EXPECT_FALSE(damaged.Matches(QStringLiteral("garbage")));
}

TEST(VerifierRecord, RoundTrip)
{
    // The three passwords cover plain ASCII, text whose UTF-8 form is longer than its character
    // count (8 characters, 10 bytes), and the limit of 99 bytes.
    for (const QString& strPassword : {QStringLiteral("Secret1"), QStringLiteral("pässwörd"), Repeat(u'q', 99)}) {
        QByteArray record;
        // The checks below need a valid record, so a failure here ends the test.
        ASSERT_TRUE(BuildVerifierRecord(strPassword, record));
        CStoredCredential credential;
        credential.Load(record);
        ASSERT_EQ(credential.GetKind(), Kind::Verifier);
        EXPECT_TRUE(credential.Matches(strPassword));
        EXPECT_FALSE(credential.Matches(strPassword.toUpper()));
        EXPECT_FALSE(credential.Matches(strPassword.chopped(1)));
        // For the password of 99 characters this entry has 100, so it also shows that a long entry
        // is refused and not shortened to a match.
        EXPECT_FALSE(credential.Matches(strPassword + QLatin1Char('x')));
    }
}

TEST(VerifierRecord, HoldsNoRecoverablePassword)
{
    const QString strPassword = QStringLiteral("Secret1");
    QByteArray first, second;
    ASSERT_TRUE(BuildVerifierRecord(strPassword, first));
    // The same password is used twice on purpose, so that a difference between the records cannot
    // come from the input.
    ASSERT_TRUE(BuildVerifierRecord(strPassword, second));
    EXPECT_TRUE(first.startsWith(kVerifierMagic));
    EXPECT_NE(first[1], '\0') << "a shifted-layout reader must not take it for a count";
    EXPECT_FALSE(first.contains("Secret1"));
    // mid(2) drops the first two bytes, so the encoded characters are found wherever they stand,
    // even behind a different start.
    EXPECT_FALSE(first.contains(ShiftedLayout("Secret1").mid(2)));
    EXPECT_NE(first, second) << "each record has its own salt";

    // Argon2id at OWASP strength or above: at least 19 MiB and two passes.
    const QRegularExpression parameters(QStringLiteral(R"(\$argon2id\$v=19\$m=(\d+),t=(\d+),p=(\d+)\$)"));
    const auto found = parameters.match(QString::fromLatin1(first));
    ASSERT_TRUE(found.hasMatch()) << first.toStdString();
    // The m parameter counts KiB, so 19 MiB is 19 * 1024 = 19456.
    EXPECT_GE(found.captured(1).toInt(), 19 * 1024);
    EXPECT_GE(found.captured(2).toInt(), 2);
}

TEST(VerifierRecord, RefusesPasswordsOver99Bytes)
{
    QByteArray record;
    EXPECT_FALSE(BuildVerifierRecord(Repeat(u'q', 100), record));
    // 50 two-byte characters are 100 bytes.
    EXPECT_FALSE(BuildVerifierRecord(Repeat(u'é', 50), record));
    // One record is passed to both refused calls and must still be empty, so a refusal leaves no
    // partial output behind.
    EXPECT_TRUE(record.isEmpty());
}

} // namespace
