// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The secret store through QtKeychain: the freedesktop secret service
// (GNOME Keyring, KWallet, KeePassXC) on Linux. It never falls back to
// keeping a secret in a plain file.

#include "platform/core/secret_store.h"

class CKeychainSecretStore final : public ISecretStore {
public:
    // strService names the program's entries in the store.
    explicit CKeychainSecretStore(QString strService);

    void Read(const QString& strKey, QObject* pContext, SecretCallback done) override;
    void Write(const QString& strKey, const QString& strSecret, QObject* pContext, SecretCallback done) override;
    void Remove(const QString& strKey, QObject* pContext, SecretCallback done) override;

private:
    QString m_strService;
};
