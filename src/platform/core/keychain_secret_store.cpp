// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

namespace {

// Reads, writes and removes secrets through asynchronous QtKeychain jobs. Each public method
// builds a job for the service name and hands it to Run, which sets the key, connects the finish
// signal and starts it. When the job ends, its error is turned into a SecretResult, an optional
// fill step adjusts that result, and the caller's callback receives it.
SecretResult ResultOf(const QKeychain::Job& job)
{
    SecretResult result;
    switch (job.error()) {
    case QKeychain::NoError: result.outcome = SecretResult::Outcome::Done; break;
    case QKeychain::EntryNotFound: result.outcome = SecretResult::Outcome::NotFound; break;
    default:
        result.outcome = SecretResult::Outcome::Failed;
        // A failure carries a text even when the library gives none, so strError is not empty for
        // Failed.
        result.strError = job.errorString().isEmpty() ? QStringLiteral("the secret store did not answer")
                                                      : job.errorString();
        break;
    }
    return result;
}

// Starts the job; its answer goes to done through the context, so a caller
// that is gone by then is not called.
void Run(QKeychain::Job* pJob, const QString& strKey, QObject* pContext,
         std::function<void(QKeychain::Job&, SecretResult&)> fill, SecretCallback done)
{
    // The job deletes itself once it has finished, so nobody here keeps or deletes the pointer.
    pJob->setAutoDelete(true);
    // Never the library's plain-file fallback: a password stays in the store or nowhere.
    pJob->setInsecureFallback(false);
    pJob->setKey(strKey);
    QObject::connect(pJob, &QKeychain::Job::finished, pContext,
                     [fill = std::move(fill), done = std::move(done)](QKeychain::Job* pDone) {
                         SecretResult result = ResultOf(*pDone);
                         if (fill)
                             fill(*pDone, result);
                         if (done)
                             done(result);
                     });
    pJob->start();
}

} // namespace

CKeychainSecretStore::CKeychainSecretStore(QString strService) : m_strService(std::move(strService)) {}

void CKeychainSecretStore::Read(const QString& strKey, QObject* pContext, SecretCallback done)
{
    Run(
        new QKeychain::ReadPasswordJob(m_strService), strKey, pContext,
        [](QKeychain::Job& job, SecretResult& result) {
            // The cast holds because this step is only ever passed along with a ReadPasswordJob.
            if (result.outcome == SecretResult::Outcome::Done)
                result.strSecret = static_cast<QKeychain::ReadPasswordJob&>(job).textData();
        },
        std::move(done));
}

void CKeychainSecretStore::Write(const QString& strKey, const QString& strSecret, QObject* pContext,
                                 SecretCallback done)
{
    auto* pJob = new QKeychain::WritePasswordJob(m_strService);
    // The text has to be set before Run, which starts the job.
    pJob->setTextData(strSecret);
    Run(pJob, strKey, pContext, {}, std::move(done));
}

void CKeychainSecretStore::Remove(const QString& strKey, QObject* pContext, SecretCallback done)
{
    Run(
        new QKeychain::DeletePasswordJob(m_strService), strKey, pContext,
        [](QKeychain::Job&, SecretResult& result) {
            // A key that is already absent counts as removed, so removing twice succeeds; other
            // failures stay as they are.
            if (result.outcome == SecretResult::Outcome::NotFound)
                result.outcome = SecretResult::Outcome::Done;
        },
        std::move(done));
}
