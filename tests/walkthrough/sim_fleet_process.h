// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A simulated device fleet run as a separate tavimoor-devsim process on
// loopback, from a fleet file the test writes, with the devices' summary
// lines read back when it ends.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

// One device of a fleet file; ports as the file's "port =" values.
struct SimDeviceSpec {
    QString mac;
    QString name;
    QString group;
    QString location;
    QString ip;
    QStringList ports;
};

// The fleet file text of the devices.
QString FleetFileText(const std::vector<SimDeviceSpec>& devices);

class CSimFleetProcess {
public:
    // strFolder: where the fleet file goes; strName names file and process.
    CSimFleetProcess(QString strFolder, QString strName);
    ~CSimFleetProcess();

    // Starts the fleet against the console's port; extra options as the
    // program takes them (--close-after, --status-interval, ...).
    bool Start(quint16 wConsolePort, const std::vector<SimDeviceSpec>& devices, const QStringList& options = {});
    // SIGTERM, then waits for the summary; false when it did not end.
    bool Stop(int timeoutMs = 10000);
    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }

    // A counter of a device's summary line ("greetings", "polls", ...), -1
    // when the device or the counter is missing. Valid after Stop.
    int Counter(const QString& strDevice, const QString& strKey) const;
    QStringList SummaryLines() const { return m_summary; }
    QString ErrorOutput() const { return m_strErrors; }

private:
    QString m_strFolder;
    QString m_strName;
    QProcess m_process;
    QStringList m_summary;
    QString m_strErrors;
};
