// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a script against the next modal dialog while the code under test
// sits in the dialog's exec(). The script is expected to end the dialog; one
// still open after it is rejected and fails the test, so nothing hangs.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QDialog;

class CModalDriver : public QObject {
    Q_OBJECT
public:
    explicit CModalDriver(std::function<void(QDialog&)> script);

    bool Ran() const { return m_bRan; }

private:
    void Poll();

    std::function<void(QDialog&)> m_script;
    QTimer m_timer;
    QPointer<QDialog> m_pScripted;
    bool m_bRan = false;
};
