// SPDX-License-Identifier: GPL-3.0-or-later
// The preference table against a real settings file in the test's own
// configuration folder: defaults, round trips and values that are not ours.

#include "devlink/peer_filter.h"
#include "settings/access_setting.h"
#include "settings/settings_keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <gtest/gtest.h>

#include <type_traits>

#include <vector>

namespace {

// Checks the preference table and its typed read and write functions at three levels:
// static_asserts at compile time, a hand-written copy of the rows in kExpected, and round trips
// through a real settings file. The tests with the fixture share one file path, which SetUp clears
// before each of them. Store() opens that same file directly, so a test can plant raw values or
// look at what was written. Number() and Text() turn a key known only at run time into the typed
// value that the read and write functions take.
struct Expected {
    SettingKey key;
    const char* name;
    bool bText;
    std::uint32_t nDefault;
    const char* szDefault;
};

// Rows must stand in key order, because the first fixture test compares row i here with
// AllSettings()[i]. Only one default counts in each row: szDefault where bText is true, nDefault
// where it is false. The null szDefault of a number row is never used as a string.
const Expected kExpected[] = {
    {SettingKey::ListeningPort, "Listening Port", false, 4000, nullptr},
    {SettingKey::AutoDelete, "Auto Delete", false, 0, nullptr},
    {SettingKey::AutoDataScope, "Auto DataScope", false, 1, nullptr},
    {SettingKey::AutoSendaric, "Auto Sendaric", false, 1, nullptr},
    {SettingKey::DefaultFilePath, "Default File Path", true, 0, ""},
    {SettingKey::TxFontColor, "TxFontColor", false, 0x00FF00, nullptr},
    {SettingKey::TxBGColor, "TxBGColor", false, 0, nullptr},
    {SettingKey::RxFontColor, "RxFontColor", false, 0x0000FF, nullptr},
    {SettingKey::RxBGColor, "RxBGColor", false, 0, nullptr},
    {SettingKey::BorderColor, "BorderColor", false, 0xEAEAEAEA, nullptr},
    {SettingKey::FontSize, "FontSize", true, 0, "10"},
    {SettingKey::FontName, "FontName", true, 0, "Ms Sans serif"},
    {SettingKey::DeviceNotices, "Device Notices", false, 1, nullptr},
    {SettingKey::RestoreWorkspace, "Restore Workspace", false, 1, nullptr},
};

QSettings Store()
{
    // Each call makes a fresh object. A temporary one writes its pending changes in its
    // destructor, so Store().setValue(...) has reached the file by the end of the statement.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Varnothell"),
                     QStringLiteral("TavimoorNMS"));
}

// The table's values taken by the type the table gives them.
CSettingValue<std::uint32_t> Number(SettingKey key)
{
    // FromKey gives no value for a text key, so callers look at bText before they come here.
    return CSettingValue<std::uint32_t>::FromKey(key).value();
}
CSettingValue<QString> Text(SettingKey key)
{
    // The counterpart for text keys, with the same precondition the other way round.
    return CSettingValue<QString>::FromKey(key).value();
}

// A number read or written as text, or text as a number, does not compile.
template <typename V>
concept ReadsAsNumber = requires(V value)
{
    // Only asks whether the call compiles for V; nothing is read.
    ReadSettingNumber(value);
};
template <typename V>
concept ReadsAsText = requires(V value)
{
    ReadSettingText(value);
};
static_assert(ReadsAsNumber<decltype(Setting::ListeningPort)> && !ReadsAsText<decltype(Setting::ListeningPort)>);
static_assert(ReadsAsText<decltype(Setting::FontName)> && !ReadsAsNumber<decltype(Setting::FontName)>);
// Neither a bare key nor a plain int may stand in for a typed value.
static_assert(!ReadsAsNumber<SettingKey> && !ReadsAsNumber<int>);
// A value is made only from a key of its type, and never by aggregate
// initialisation or from a bare key.
static_assert(CSettingValue<std::uint32_t>::Accepts(SettingKey::ListeningPort));
static_assert(!CSettingValue<std::uint32_t>::Accepts(SettingKey::FontName));
static_assert(CSettingValue<QString>::Accepts(SettingKey::FontName));
static_assert(!CSettingValue<QString>::Accepts(SettingKey::AutoDelete));
// An aggregate could be brace-initialised with any key, which would go round the type check in
// FromKey.
static_assert(!std::is_aggregate_v<CSettingValue<std::uint32_t>>);
static_assert(!std::is_convertible_v<SettingKey, CSettingValue<std::uint32_t>>);
static_assert(SettingTableInKeyOrder());

TEST(SettingValueOf, KeysKnownAtRunTimeAreCheckedAgainstTheirRow)
{
    // Runs over the real table and not kExpected, so a new row is covered at once. Each key must
    // be accepted by exactly one of the two value types.
    for (const SettingDef& def : kSettingTable) {
        EXPECT_EQ(CSettingValue<QString>::FromKey(def.key).has_value(), def.bText) << def.name;
        EXPECT_EQ(CSettingValue<std::uint32_t>::FromKey(def.key).has_value(), !def.bText) << def.name;
    }
    // One past the last row, then one below the first: FromKey has to check the range before it
    // looks at a row.
    EXPECT_FALSE(CSettingValue<std::uint32_t>::FromKey(static_cast<SettingKey>(kSettingCount)).has_value());
    EXPECT_FALSE(CSettingValue<QString>::FromKey(static_cast<SettingKey>(-1)).has_value());
}

QString Key(SettingKey key)
{
    // Gives the full path in the store, for example "Settings/Listening Port".
    return QStringLiteral("Settings/") + QLatin1String(SettingDefinition(key).name);
}

class CSettingsKeysTest : public ::testing::Test {
protected:
    // The result is ignored because remove() also returns false when there is no file yet, which
    // is fine here.
    void SetUp() override { QFile::remove(Store().fileName()); }
};

TEST_F(CSettingsKeysTest, TheTableHoldsEveryValueWithItsTypeAndDefault)
{
    // Must stop the test on a mismatch, since the loop below indexes kExpected up to
    // kSettingCount.
    ASSERT_EQ(std::size(kExpected), std::size_t(kSettingCount));
    for (int i = 0; i < kSettingCount; ++i) {
        const Expected& e = kExpected[i];
        const SettingDef& def = AllSettings()[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(def.key, e.key);
        // Compares addresses: the lookup by key has to return the table's own row, not a copy of
        // it.
        EXPECT_EQ(&SettingDefinition(e.key), &def);
        EXPECT_STREQ(def.name, e.name);
        EXPECT_EQ(def.bText, e.bText);
        if (e.bText)
            EXPECT_STREQ(def.szDefault, e.szDefault);
        else
            EXPECT_EQ(def.nDefault, e.nDefault);
    }
}

TEST_F(CSettingsKeysTest, AnEmptyStoreYieldsEveryDefault)
{
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        if (e.bText)
            EXPECT_EQ(ReadSettingText(Text(e.key)), QString::fromLatin1(e.szDefault));
        else
            EXPECT_EQ(ReadSettingNumber(Number(e.key)), e.nDefault);
    }
    // A new DataScope view brings defaults of its own.
    EXPECT_EQ(ReadSettingText(Setting::FontName, QString::fromLatin1(kNewViewFontName)), QStringLiteral("System"));
    // A default given by the caller wins over the table's: "9" here, where the table says "10".
    EXPECT_EQ(ReadSettingText(Setting::FontSize, QString::fromLatin1(kNewViewFontSize)), QStringLiteral("9"));
    // Reading must not write the defaults back, so there is still no file.
    EXPECT_FALSE(QFile::exists(Store().fileName()));
}

TEST_F(CSettingsKeysTest, NumbersRoundTripAcrossTheWhole32Bits)
{
    for (const Expected& e : kExpected) {
        if (e.bText)
            continue;
        // Includes both ends of the range and both sides of the sign bit, 0x7FFFFFFF and
        // 0x80000000, so a conversion through a signed type that loses values would show.
        for (std::uint32_t value : {0u, 1u, 4001u, 0x7FFFFFFFu, 0x80000000u, 0xEAEAEAEAu, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << e.name << " = " << value);
            ASSERT_TRUE(WriteSettingNumber(Number(e.key), value));
            EXPECT_EQ(ReadSettingNumber(Number(e.key)), value);
        }
    }
}

TEST_F(CSettingsKeysTest, TextsRoundTripByteForByte)
{
    // Mostly text with a meaning of its own in an INI file: commas make lists, a leading @ marks a
    // variant, a semicolon starts a comment and outer blanks are trimmed. A null QString compares
    // equal to an empty one, so the first value does not tell them apart. The UTF-8 literal is
    // split because \x9F followed directly by e would be read as one longer hex escape.
    const QStringList values = {
        QString(),
        QStringLiteral("/home/user/captures/"),
        QStringLiteral("a, b, c"),
        QStringLiteral("  padded  "),
        QStringLiteral("@Variant(not really)"),
        QStringLiteral("semi;colon=equals \"quoted\" back\\slash"),
        QStringLiteral("line\nbreak\ttab"),
        QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                          "e \xE2\x98\x83"),
        QStringLiteral("12"),
    };
    for (const Expected& e : kExpected) {
        if (!e.bText)
            continue;
        for (const QString& value : values) {
            SCOPED_TRACE((QLatin1String(e.name) + QStringLiteral(" = ") + value).toStdString());
            ASSERT_TRUE(WriteSettingText(Text(e.key), value));
            EXPECT_EQ(ReadSettingText(Text(e.key)), value);
            // A stored value beats the caller's default, and this holds for the stored empty text
            // too.
            EXPECT_EQ(ReadSettingText(Text(e.key), QStringLiteral("other default")), value);
        }
    }
}

TEST_F(CSettingsKeysTest, ValuesLiveInTheSettingsGroupOfTheApplicationStore)
{
    ASSERT_TRUE(WriteSettingNumber(Setting::ListeningPort, 4321));
    ASSERT_TRUE(WriteSettingText(Setting::DefaultFilePath, QStringLiteral("/data/")));
    QSettings store = Store();
    // Compared as text, so the check does not depend on the type the number was stored with.
    EXPECT_EQ(store.value(QStringLiteral("Settings/Listening Port")).toString(), QStringLiteral("4321"));
    EXPECT_EQ(store.value(QStringLiteral("Settings/Default File Path")).toString(), QStringLiteral("/data/"));
    EXPECT_TRUE(Store().fileName().endsWith(QStringLiteral("/Varnothell/TavimoorNMS.conf")));
}

TEST_F(CSettingsKeysTest, AStoredNumberThatIsNotANumberYieldsItsDefault)
{
    // 4294967296 is 2^32, one more than 32 bits hold, and -2147483649 is one below the lowest
    // signed 32-bit value. "0x10" shows that only decimal digits count, and "12abc" that a valid
    // start is not enough.
    const QStringList garbage = {
        QStringLiteral("not a number"),
        QStringLiteral("12abc"),
        QString(),
        QStringLiteral("0x10"),
        QStringLiteral("1.5"),
        QStringLiteral("4294967296"),
        QStringLiteral("-2147483649"),
        QStringLiteral("99999999999999999999999"),
    };
    for (const Expected& e : kExpected) {
        if (e.bText)
            continue;
        for (const QString& text : garbage) {
            SCOPED_TRACE((QLatin1String(e.name) + QStringLiteral(" = ") + text).toStdString());
            Store().setValue(Key(e.key), text);
            EXPECT_EQ(ReadSettingNumber(Number(e.key)), e.nDefault);
        }
        // A list must not be read as its first element. Rows whose default is 1 cannot show the
        // difference, but the others can.
        Store().setValue(Key(e.key), QStringList{QStringLiteral("1"), QStringLiteral("2")});
        EXPECT_EQ(ReadSettingNumber(Number(e.key)), e.nDefault) << e.name;
    }
}

TEST_F(CSettingsKeysTest, NumbersWrittenByHandAreReadWithACheckedConversion)
{
    struct Case {
        const char* line;
        CSettingValue<std::uint32_t> key;
        std::uint32_t nExpected;
    };
    // The lines are raw INI text. Blanks inside the quotes are dropped, so " 4001 " gives 4001. An
    // unquoted "1, 2" is a list to QSettings and falls back to 0x00FF00. A stored -1 is accepted
    // and wraps to 0xFFFFFFFF.
    const Case cases[] = {
        {"Listening%20Port=not a number", Setting::ListeningPort, 4000},
        {"Listening%20Port=\" 4001 \"", Setting::ListeningPort, 4001},
        {"Auto%20Delete=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\xbgarbage)", Setting::AutoDelete, 0},
        {"TxFontColor=1, 2", Setting::TxFontColor, 0x00FF00},
        {"RxFontColor=-1", Setting::RxFontColor, 0xFFFFFFFF},
        {"BorderColor=", Setting::BorderColor, 0xEAEAEAEA},
        {"RxBGColor=\\x1\\x2", Setting::RxBGColor, 0},
    };
    const QString path = Store().fileName();
    // QFile does not create missing folders, and no earlier write can be relied on to have made
    // this one.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    int nCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A comment of a new length each time, so the store sees a changed file.
        file.write(QByteArray("[Settings]\n") + c.line + "\n;" + QByteArray(++nCase, '.') + '\n');
        // Closed before the read so that the buffered bytes are in the file.
        file.close();
        EXPECT_EQ(ReadSettingNumber(c.key), c.nExpected);
    }
}

// "Accept devices from" written by hand, as the field's tip shows it, reads
// as the same list as the quoted form the dialog stores.
TEST_F(CSettingsKeysTest, AHandWrittenAcceptListWithCommasIsTheSameListAsTheQuotedForm)
{
    // QSettings returns an unquoted value with commas as a list and a quoted one as a single
    // string. The blanks around the comma vary as well, and all four lines must give the same
    // filter.
    const char* lines[] = {
        "AcceptDevicesFrom=127.0.0.2, 127.0.0.3",
        "AcceptDevicesFrom=127.0.0.2,127.0.0.3",
        "AcceptDevicesFrom=\"127.0.0.2, 127.0.0.3\"",
        "AcceptDevicesFrom=127.0.0.2 ,  127.0.0.3",
    };
    const QString path = Store().fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    int nCase = 0;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[Access]\n") + line + "\n;" + QByteArray(++nCase, '.') + '\n');
        file.close();
        const auto filter = CPeerFilter::Parse(ReadAcceptDevicesFrom());
        ASSERT_TRUE(filter.has_value()) << qPrintable(ReadAcceptDevicesFrom());
        EXPECT_FALSE(filter->AcceptsAny());
        EXPECT_TRUE(filter->Accepts(QHostAddress(QStringLiteral("127.0.0.3"))));
        // The IPv4-mapped IPv6 form of a listed address has to match its plain IPv4 entry.
        EXPECT_TRUE(filter->Accepts(QHostAddress(QStringLiteral("::ffff:127.0.0.2"))));
        // An address that is not on the list, so a filter that lets everything through fails here.
        EXPECT_FALSE(filter->Accepts(QHostAddress(QStringLiteral("127.0.0.1"))));
    }
}

} // namespace
