// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_fleet_process.h"

#include <QFile>
#include <QRegularExpression>

// Writes a fleet description to a file, runs the simulator on it as a child process and turns its
// output into counters per device. Start writes the file and launches the process. Stop ends the
// process if needed and reads its output, and Counter searches the summary lines that Stop kept,
// so it finds nothing before then.
QString FleetFileText(const std::vector<SimDeviceSpec>& devices)
{
    QString text;
    for (const SimDeviceSpec& device : devices) {
        // Both values are filled in one pass, so a "%2" inside the MAC is not replaced in turn.
        text += QStringLiteral("device\nmac = %1\nname = %2\n").arg(device.mac, device.name);
        if (!device.group.isEmpty())
            text += QStringLiteral("group = %1\n").arg(device.group);
        if (!device.location.isEmpty())
            text += QStringLiteral("location = %1\n").arg(device.location);
        if (!device.ip.isEmpty())
            text += QStringLiteral("ip = %1\n").arg(device.ip);
        for (const QString& port : device.ports)
            text += QStringLiteral("port = %1\n").arg(port);
    }
    return text;
}

CSimFleetProcess::CSimFleetProcess(QString strFolder, QString strName)
    : m_strFolder(std::move(strFolder)), m_strName(std::move(strName))
{
}

CSimFleetProcess::~CSimFleetProcess()
{
    if (IsRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool CSimFleetProcess::Start(quint16 wConsolePort, const std::vector<SimDeviceSpec>& devices,
                             const QStringList& options)
{
    const QString strFile = m_strFolder + QLatin1Char('/') + m_strName + QStringLiteral(".fleet");
    QFile file(strFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(FleetFileText(devices).toUtf8());
    file.close();

    // Bounded even when the test never gets to stop it.
    QStringList arguments{QStringLiteral("--port"),     QString::number(wConsolePort),
                          QStringLiteral("--config"),   strFile,
                          QStringLiteral("--duration"), QStringLiteral("120")};
    // The caller's options follow the defaults, so a --duration of 17 stands after the 120 on the
    // command line.
    arguments += options;
    m_process.setProgram(QStringLiteral(NMS_DEVSIM_PROGRAM));
    m_process.setArguments(arguments);
    m_process.start();
    return m_process.waitForStarted(5000);
}

bool CSimFleetProcess::Stop(int timeoutMs)
{
    // A fleet that ended by itself, its duration over, needs no signal, but its output is still
    // read below.
    if (IsRunning()) {
        m_process.terminate();
        if (!m_process.waitForFinished(timeoutMs))
            return false;
    }
    const QString out = QString::fromUtf8(m_process.readAllStandardOutput());
    m_strErrors = QString::fromUtf8(m_process.readAllStandardError());
    // Reading consumes the output, so a second Stop finds none and leaves the summary empty. Read
    // the counters before that.
    m_summary.clear();
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("name=")))
            m_summary.append(line);
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

int CSimFleetProcess::Counter(const QString& strDevice, const QString& strKey) const
{
    // The closing space keeps "Smoke-1" from matching the line of "Smoke-10".
    const QString prefix = QStringLiteral("name=%1 ").arg(strDevice);
    for (const QString& line : m_summary) {
        if (!line.startsWith(prefix))
            continue;
        // The key must start the line or follow a space. In "name=Smoke-1 greetings=1 polls=2" the
        // key "polls" gives 2, while "olls" gives -1.
        const QRegularExpression pattern(QStringLiteral("(?:^| )%1=(\\d+)").arg(QRegularExpression::escape(strKey)));
        const QRegularExpressionMatch match = pattern.match(line);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    return -1;
}
