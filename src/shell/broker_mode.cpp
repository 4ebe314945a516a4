// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/broker_mode.h"

#include "fleetbus/broker_address.h"
#include "platform/core/prompter.h"

#include <QWidget>

namespace {

// Moves the console between local listening and one attached broker fleet. Start options, stored
// settings or the connect dialog supply the address and login, and AttachWith then makes the
// fleet. The secret store answers through callbacks, so m_state tells a late answer whether it
// still counts, and m_bAsking keeps a second dialog from opening. BackToLocal ends an attachment
// or an attempt that left no fleet.
BrokerSecretProbe ProbeOf(const SecretResult& result)
{
    switch (result.outcome) {
    case SecretResult::Outcome::Done: return {BrokerSecretProbe::State::Remembered, result.strSecret, {}};
    case SecretResult::Outcome::NotFound: return {BrokerSecretProbe::State::None, {}, {}};
    case SecretResult::Outcome::Failed: break;
    }
    return {BrokerSecretProbe::State::Unavailable, {}, result.strError};
}

} // namespace

CBrokerMode::CBrokerMode(CPrompter& prompter, QWidget& dialogParent)
    : m_prompter(prompter), m_pDialogParent(&dialogParent), m_secrets(QStringLiteral("TavimoorNMS"))
{
}

CBrokerMode::~CBrokerMode() = default;

// Start options win over the stored settings, and an attach that needs no dialog does not write
// them back. A password file settles the login at once; otherwise an empty user attaches without a
// password and a named one waits for the secret store.
bool CBrokerMode::Resume(const BrokerStartOptions& options)
{
    BrokerSettings settings;
    bool bPersist = true;
    if (!options.strUrl.isEmpty()) {
        settings.strUrl = options.strUrl;
        settings.strUser = options.strUser;
        settings.strCaFile = options.strCaFile;
        bPersist = false;
        if (!options.strPasswordFile.isEmpty()) {
            BrokerLogin login;
            QString error;
            if (!ReadBrokerPasswordFile(options.strPasswordFile, login, error)) {
                m_prompter.MessageBox(QStringLiteral("Not attached to the fleet broker: %1.").arg(error),
                                      CPrompter::Icon::Error);
                return false;
            }
            // A user given beside the password file must match it: "ops" with a file for "admin"
            // is refused. With no user given, the file's is taken.
            if (!settings.strUser.isEmpty() && settings.strUser != login.strUser) {
                m_prompter.MessageBox(
                    QStringLiteral("Not attached to the fleet broker: the password file is for %1, not %2.")
                        .arg(login.strUser, settings.strUser),
                    CPrompter::Icon::Error);
                return false;
            }
            settings.strUser = login.strUser;
            AttachWith(settings, login.strPassword, false);
            // AttachWith reports its own failure and goes back to Local, so the state tells
            // whether it worked.
            return InBrokerMode();
        }
    } else {
        settings = ReadBrokerSettings();
        if (!settings.bAttached || settings.strUrl.isEmpty())
            return false;
    }
    m_strUrl = settings.strUrl;
    // Set before the read, because the callback drops its answer in any other state.
    SetState(BrokerLinkState::WaitingForLogin);
    if (settings.strUser.isEmpty()) {
        AttachWith(settings, {}, bPersist);
        return InBrokerMode();
    }
    m_secrets.Read(BrokerSecretKey(settings.strUrl, settings.strUser), this,
                   [this, settings, bPersist](const SecretResult& result) {
                       // The user may have disconnected or attached through the dialog while the
                       // store was answering; this login is then out of date.
                       if (m_state != BrokerLinkState::WaitingForLogin)
                           return;
                       if (result.outcome == SecretResult::Outcome::Done)
                           AttachWith(settings, result.strSecret, bPersist);
                       else
                           Ask(settings, ProbeOf(result));
                   });
    return true;
}

void CBrokerMode::OfferConnect()
{
    ProbeThenAsk(ReadBrokerSettings());
}

void CBrokerMode::ProbeThenAsk(const BrokerSettings& settings)
{
    if (m_bAsking)
        return;
    m_bAsking = true;
    // The probe also tells whether the store can be used at all.
    m_secrets.Read(BrokerSecretKey(settings.strUrl, settings.strUser), this,
                   [this, settings](const SecretResult& result) {
                       // Cleared before Ask, which returns at once while the flag is set.
                       m_bAsking = false;
                       Ask(settings, ProbeOf(result));
                   });
}

void CBrokerMode::Ask(const BrokerSettings& settings, const BrokerSecretProbe& probe)
{
    if (!m_pDialogParent || m_bAsking)
        return;
    m_bAsking = true;
    // exec() runs an event loop of its own in which this object can be deleted. The guard is a
    // local, so it can still be read afterwards.
    const QPointer<CBrokerMode> pSelf(this);
    CBrokerConnectDlg dialog(m_prompter, settings, probe, m_pDialogParent);
    const bool bAccepted = dialog.exec() == QDialog::Accepted;
    // The console may have been closed while the dialog was open.
    if (!pSelf)
        return;
    m_bAsking = false;
    // A cancel in any state but WaitingForLogin changes nothing: an attached fleet stays attached.
    if (!bAccepted) {
        // Asked at start: without a login the console works locally.
        if (m_state == BrokerLinkState::WaitingForLogin)
            BackToLocal();
        return;
    }
    KeepPassword(dialog.Settings(), dialog.Password(), dialog.PasswordTyped());
    AttachWith(dialog.Settings(), dialog.Password(), true);
}

void CBrokerMode::KeepPassword(const BrokerSettings& settings, const QString& strPassword, bool bTyped)
{
    const QString key = BrokerSecretKey(settings.strUrl, settings.strUser);
    auto tellFailure = [this](const SecretResult& result) {
        if (result.outcome == SecretResult::Outcome::Failed)
            m_prompter.MessageBox(QStringLiteral("The password could not be kept in the desktop's secret store (%1). "
                                                 "It will be asked at the next connect.")
                                      .arg(result.strError));
    };
    // Not remembering also removes a password kept earlier under the same URL and user. One that
    // was not typed is not written again.
    if (!settings.bRememberPassword)
        m_secrets.Remove(key, this, {});
    else if (bTyped && !strPassword.isEmpty())
        m_secrets.Write(key, strPassword, this, tellFailure);
}

// The new fleet is made and attached in a local pointer first. If the URL does not parse or Attach
// fails, a fleet already in m_pFleet stays in use; only without one does the console go back to
// local.
void CBrokerMode::AttachWith(const BrokerSettings& settings, const QString& strPassword, bool bPersist)
{
    BrokerFleetConfig config;
    QString error;
    if (!ParseBrokerUrl(settings.strUrl, config.client.address, error)) {
        m_prompter.MessageBox(QStringLiteral("Not attached to the fleet broker: %1.").arg(error),
                              CPrompter::Icon::Error);
        if (!m_pFleet)
            BackToLocal();
        return;
    }
    config.client.login = {settings.strUser, strPassword};
    config.client.strCaFile = settings.strCaFile;
    auto pFleet = std::make_unique<CBrokerFleet>(config);
    // Losing the connection changes only the state: the fleet and its source stay, and a later
    // true brings the state from Lost to Attached.
    connect(pFleet.get(), &CBrokerFleet::ConnectionChanged, this, [this](bool bConnected, const QString& strReason) {
        SetState(bConnected ? BrokerLinkState::Attached : BrokerLinkState::Lost, strReason);
    });
    if (!pFleet->Attach(error)) {
        m_prompter.MessageBox(QStringLiteral("Not attached to the fleet broker %1: %2.").arg(settings.strUrl, error),
                              CPrompter::Icon::Error);
        if (!m_pFleet)
            BackToLocal();
        return;
    }
    DropFleet();
    m_pFleet = std::move(pFleet);
    m_pSource = std::make_unique<CBrokerDeviceSource>(*m_pFleet);
    m_strUrl = settings.strUrl;
    if (bPersist) {
        // The stored flag makes the next start without --broker attach again.
        BrokerSettings kept = settings;
        kept.bAttached = true;
        WriteBrokerSettings(kept);
    }
    // The fleet, source and state are all in place before Attached goes out, so its receivers can
    // use Fleet() and Source() at once.
    SetState(BrokerLinkState::Connecting);
    Q_EMIT Attached();
}

void CBrokerMode::Disconnect()
{
    if (!InBrokerMode())
        return;
    // Only the flag changes in the stored settings, so the next OfferConnect still starts from the
    // stored address and user.
    BrokerSettings settings = ReadBrokerSettings();
    settings.bAttached = false;
    WriteBrokerSettings(settings);
    BackToLocal();
}

void CBrokerMode::DropFleet()
{
    if (!m_pFleet)
        return;
    // Sent while the fleet and source still exist, so receivers can let go of them. The source
    // refers to the fleet and is destroyed before it.
    Q_EMIT AboutToDetach();
    m_pSource.reset();
    m_pFleet.reset();
}

// Detached is sent even when there was no fleet, as after a login cancelled at start: Resume has
// by then returned true and promised an answer.
void CBrokerMode::BackToLocal()
{
    DropFleet();
    m_strReason.clear();
    SetState(BrokerLinkState::Local);
    Q_EMIT Detached();
}

// Each call replaces the reason, so the one given for Lost does not linger into the next state.
void CBrokerMode::SetState(BrokerLinkState state, const QString& strReason)
{
    m_state = state;
    m_strReason = strReason;
    Q_EMIT StateChanged();
}
