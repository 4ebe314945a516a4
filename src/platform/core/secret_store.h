// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one door to the desktop's secret store (passwords kept for the user,
// never in the settings file). The answers are asynchronous: they come from
// the event loop after the call returns, and not at all once the context
// object is gone. Tests use the real store on a private session bus.

#include <QObject>
#include <QString>
#include <functional>

struct SecretResult {
    enum class Outcome {
        Done,     // kept, read or removed
        NotFound, // nothing is kept under the key
        Failed,   // the store cannot be used: no secret service, locked, refused
    };
    Outcome outcome = Outcome::Failed;
    QString strSecret; // what a read found
    QString strError;  // the store's reason when it failed; never holds a secret
};

using SecretCallback = std::function<void(const SecretResult&)>;

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    virtual void Read(const QString& strKey, QObject* pContext, SecretCallback done) = 0;
    virtual void Write(const QString& strKey, const QString& strSecret, QObject* pContext, SecretCallback done) = 0;
    // Removing what is not there is Done too.
    virtual void Remove(const QString& strKey, QObject* pContext, SecretCallback done) = 0;
};
