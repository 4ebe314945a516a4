// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker_address.h"

#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

namespace {

// Checks what is given for reaching the broker: ParseBrokerUrl splits a URL with one pattern, and
// ReadBrokerPasswordFile tests the file's type and permissions before it reads the login. Both
// fill out just when they return true; otherwise they leave it as it was and put the reason in
// error.
constexpr qint64 kMaxPasswordFile = 4096;

// The URL as an error may show it: a login written into it ("user:password@")
// is left out, since the error goes to logs and message boxes.
QString Shown(const QString& url)
{
    const qsizetype nScheme = url.indexOf(QLatin1String("://"));
    const qsizetype nAt = url.lastIndexOf(QLatin1Char('@'));
    if (nAt < 0)
        return url;
    // The last '@' counts, so a password that holds one is hidden whole: u:a@b@host is shown as
    // ...@host.
    const qsizetype nStart = nScheme < 0 ? 0 : nScheme + 3;
    return url.left(nStart) + QStringLiteral("...@") + url.mid(nAt + 1);
}

} // namespace

bool ParseBrokerUrl(const QString& url, BrokerAddress& out, QString& error)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(mqtts?)://"
                       "(\\[([0-9A-Fa-f:.]+)\\]|([A-Za-z0-9._-]+))(:([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = pattern.match(url);
    if (!match.hasMatch()) {
        error = QStringLiteral("'%1' is not mqtt://host[:port] or mqtts://host[:port]").arg(Shown(url));
        return false;
    }
    BrokerAddress address;
    address.bTls = match.captured(1) == QLatin1String("mqtts");
    address.strHost = match.captured(3).isEmpty() ? match.captured(4) : match.captured(3);
    address.wPort = address.bTls ? kMqttTlsPort : kMqttPort;
    if (match.hasCaptured(6) && !match.captured(6).isEmpty()) {
        // The pattern lets at most five digits through, so the value cannot overflow; 0 and 65536
        // to 99999 still need the range check.
        const uint port = match.captured(6).toUInt();
        if (port < 1 || port > 65535) {
            error = QStringLiteral("bad port in '%1'").arg(Shown(url));
            return false;
        }
        address.wPort = quint16(port);
    }
    out = address;
    return true;
}

bool ReadBrokerPasswordFile(const QString& path, BrokerLogin& out, QString& error)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = QStringLiteral("the password file %1 is not a readable file").arg(path);
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = QStringLiteral("the password file %1 may be read or written by others (mode %2); "
                               "allow its owner only (chmod 600)")
                    .arg(path)
                    .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString());
        return false;
    }
    // One byte past the limit is asked for, so a file of exactly 4096 bytes passes and a longer
    // one is noticed without being read whole.
    QByteArray text = file.read(kMaxPasswordFile + 1);
    if (text.size() > kMaxPasswordFile) {
        error = QStringLiteral("the password file %1 is too long for one line").arg(path);
        return false;
    }
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    const qsizetype colon = text.indexOf(':');
    // The first colon splits, so ann:x:y gives the password x:y. Index 0 means an empty user and
    // -1 no colon, which is also what an empty file gives; an empty password is accepted.
    if (colon <= 0 || text.contains('\n') || text.contains('\0')) {
        error = QStringLiteral("the password file %1 does not hold one line user:password").arg(path);
        return false;
    }
    out.strUser = QString::fromUtf8(text.left(colon));
    out.strPassword = QString::fromUtf8(text.mid(colon + 1));
    return true;
}
