// SPDX-License-Identifier: GPL-3.0-or-later
// The secret store over a real secret service: a private keyring daemon on
// a private session bus.

#include "platform/core/keychain_secret_store.h"

#include "support/event_wait.h"
#include "support/private_keyring.h"

#include <QUuid>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class CSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(StartPrivateKeyring(error)) << error.toStdString();
    }

    // Each case its own service, so cases in one keyring do not meet.
    CKeychainSecretStore m_store{QStringLiteral("TavimoorNMS test ") + QUuid::createUuid().toString()};
    QObject m_context;
};

// Waits for the answer of one call.
std::optional<SecretResult> Await(const std::function<void(SecretCallback)>& call)
{
    auto pResult = std::make_shared<std::optional<SecretResult>>();
    call([pResult](const SecretResult& result) { *pResult = result; });
    WaitUntil([&] { return pResult->has_value(); }, 15000);
    return *pResult;
}

TEST_F(CSecretStoreTest, KeptSecretReadsBackUntilRemoved)
{
    const QString key = QStringLiteral("operator@mqtts://127.0.0.1:8883");
    const QString secret = QStringLiteral("pä:ss word\nwith \"all\" kinds");
    auto read = [&] { return Await([&](SecretCallback done) { m_store.Read(key, &m_context, done); }); };

    std::optional<SecretResult> result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, SecretResult::Outcome::NotFound) << result->strError.toStdString();

    result = Await([&](SecretCallback done) { m_store.Write(key, secret, &m_context, done); });
    ASSERT_TRUE(result);
    ASSERT_EQ(result->outcome, SecretResult::Outcome::Done) << result->strError.toStdString();
    result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, SecretResult::Outcome::Done);
    EXPECT_EQ(result->strSecret, secret);

    // Another key of the same service is another entry.
    result = Await([&](SecretCallback done) { m_store.Read(key + QLatin1Char('x'), &m_context, done); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, SecretResult::Outcome::NotFound);

    // A second write replaces the first.
    result = Await([&](SecretCallback done) { m_store.Write(key, QStringLiteral("second"), &m_context, done); });
    ASSERT_TRUE(result);
    result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->strSecret, QStringLiteral("second"));

    for (int i = 0; i < 2; ++i) {
        // Removing twice: the second finds nothing, which is no failure.
        result = Await([&](SecretCallback done) { m_store.Remove(key, &m_context, done); });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, SecretResult::Outcome::Done) << result->strError.toStdString();
    }
    result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, SecretResult::Outcome::NotFound);
}

TEST_F(CSecretStoreTest, AnswerIsNotDeliveredToAContextThatIsGone)
{
    bool bCalled = false;
    auto pContext = std::make_unique<QObject>();
    m_store.Write(QStringLiteral("k"), QStringLiteral("v"), pContext.get(),
                  [&](const SecretResult&) { bCalled = true; });
    pContext.reset();
    // A later call on the same store is answered: the first has had its turn by then.
    const std::optional<SecretResult> result = Await(
        [&](SecretCallback done) { m_store.Read(QStringLiteral("k"), &m_context, done); });
    ASSERT_TRUE(result);
    EXPECT_FALSE(bCalled);
}

} // namespace
