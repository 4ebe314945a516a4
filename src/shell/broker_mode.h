// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console attached to a fleet broker instead of listening for devices:
// asking for the broker and its login, keeping the password in the secret
// store (never in the settings file), attaching at start when the last run
// was attached or the start options say so, and the attachment's state in
// words. The main frame switches its windows when Attached and Detached come.

#include "fleetbus/broker_device_source.h"
#include "fleetbus/broker_fleet.h"
#include "platform/core/keychain_secret_store.h"
#include "prefs/broker_connect_dlg.h"
#include "settings/broker_setting.h"
#include "shell/listen_state_text.h"

#include <QObject>
#include <QPointer>
#include <memory>

class CPrompter;
class QWidget;

// --broker URL [--broker-user U] [--broker-password-file F] [--broker-ca F]:
// attached from the start, for this run only.
struct BrokerStartOptions {
    QString strUrl; // empty: as the last run left it
    QString strUser;
    QString strPasswordFile; // one line user:password, owner-only rights
    QString strCaFile;
};

class CBrokerMode : public QObject {
    Q_OBJECT
public:
    CBrokerMode(CPrompter& prompter, QWidget& dialogParent);
    ~CBrokerMode() override;

    // At start, before anything listens: true when the console is to attach
    // (then the answer comes later, as Attached or Detached).
    bool Resume(const BrokerStartOptions& options);
    // File, "Connect to Fleet Broker...".
    void OfferConnect();
    // File, "Disconnect from Fleet Broker": back to the local link.
    void Disconnect();

    BrokerLinkState GetState() const { return m_state; }
    bool InBrokerMode() const { return m_state != BrokerLinkState::Local; }
    // The attached fleet and its devices as the windows read them; null in
    // local mode and while waiting for the login.
    CBrokerFleet* Fleet() const { return m_pFleet.get(); }
    IDeviceSource* Source() const { return m_pSource.get(); }
    // "Fleet broker mqtts://host:8883: attached" and the like, for the status bar.
    QString StateText() const { return BrokerStateText(m_state, m_strUrl, m_strReason); }

Q_SIGNALS:
    // The fleet is made (it connects from now on): the windows take its devices.
    void Attached();
    // The fleet is about to go (a disconnect, another broker): the windows let go of it.
    void AboutToDetach();
    // Back to local: the windows take the link's devices and the port opens.
    void Detached();
    void StateChanged();

private:
    // The secret store's answer for the settings' login, then the dialog.
    void ProbeThenAsk(const BrokerSettings& settings);
    void Ask(const BrokerSettings& settings, const BrokerSecretProbe& probe);
    void KeepPassword(const BrokerSettings& settings, const QString& strPassword, bool bTyped);
    void AttachWith(const BrokerSettings& settings, const QString& strPassword, bool bPersist);
    void SetState(BrokerLinkState state, const QString& strReason = {});
    void DropFleet();
    void BackToLocal();

    CPrompter& m_prompter;
    QPointer<QWidget> m_pDialogParent;
    CKeychainSecretStore m_secrets;
    std::unique_ptr<CBrokerFleet> m_pFleet;
    std::unique_ptr<CBrokerDeviceSource> m_pSource; // over m_pFleet
    BrokerLinkState m_state = BrokerLinkState::Local;
    bool m_bAsking = false;
    QString m_strUrl;
    QString m_strReason;
};
