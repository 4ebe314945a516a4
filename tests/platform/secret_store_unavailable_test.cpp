// SPDX-License-Identifier: GPL-3.0-or-later
// The secret store where the desktop has no secret service: every call
// fails with a reason, and nothing is kept anywhere else instead.

#include "platform/core/keychain_secret_store.h"

#include "support/event_wait.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

TEST(SecretStoreUnavailable, EveryCallFailsWithAReasonAndNothingIsKept)
{
    // A session bus that is not there (its own program: the library keeps
    // the bus it found first for the process's life).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavimoor-test-bus");
    CKeychainSecretStore store(QStringLiteral("TavimoorNMS test"));
    QObject context;
    std::vector<SecretResult> results;
    auto keep = [&](const SecretResult& result) { results.push_back(result); };
    store.Write(QStringLiteral("k"), QStringLiteral("hunter2"), &context, keep);
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 1; }, 15000));
    store.Read(QStringLiteral("k"), &context, keep);
    store.Remove(QStringLiteral("k"), &context, keep);
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 3; }, 15000));
    for (const SecretResult& result : results) {
        EXPECT_EQ(result.outcome, SecretResult::Outcome::Failed);
        EXPECT_FALSE(result.strError.isEmpty());
        EXPECT_FALSE(result.strError.contains(QStringLiteral("hunter2")));
        EXPECT_TRUE(result.strSecret.isEmpty());
    }
    // No plain-file fallback in the case's folders.
    QDirIterator files(QString::fromLocal8Bit(qgetenv("NMS_TEST_HOME")), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("hunter2")) << file.fileName().toStdString();
    }
}

} // namespace
