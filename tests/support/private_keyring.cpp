// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/private_keyring.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int kStartLimitMs = 20000;

// No service files: nothing on this bus is started on demand, so a test sees
// exactly the daemons it started.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Runs the two daemons until its standard input closes, which happens when
// the test program ends, however it ends; then stops them and removes the folder.
constexpr char kWatch[] = R"(dir=$1
dbus-daemon --config-file="$dir/bus.conf" --nofork --print-address=1 </dev/null >"$dir/address" 2>"$dir/bus.log" &
bus=$!
i=0
while [ ! -s "$dir/address" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/address")
export DBUS_SESSION_BUS_ADDRESS
mkdir -p "$dir/run" "$dir/data" "$dir/config"
chmod 700 "$dir/run"
# The login keyring is made, and unlocked, with the password it is given.
printf 'test' >"$dir/unlock"
HOME="$dir" XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
  gnome-keyring-daemon --foreground --unlock --components=secrets <"$dir/unlock" >"$dir/keyring.log" 2>&1 &
keyring=$!
i=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
  i=$((i+1))
  if [ $i -gt 200 ]; then echo failed; cat "$dir/bus.log" "$dir/keyring.log"; break; fi
  sleep 0.05
done
[ $i -le 200 ] && echo ready
cat >/dev/null
kill $keyring $bus 2>/dev/null
wait
rm -rf "$dir"
)";

} // namespace

bool StartPrivateKeyring(QString& error)
{
    static QString s_strAddress;
    // Never deleted: its destructor would kill the watch, and the daemons
    // must outlive every connection this process has to them.
    static QProcess* s_pWatch = nullptr;
    if (!s_strAddress.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_strAddress.toUtf8());
        return true;
    }
    // Outside the case's folders, which go after each case; the watch removes it.
    QTemporaryDir dir(QStringLiteral("/tmp/nms-keyring-XXXXXX"));
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly)
        || config.write(QByteArray(kBusConfig).replace("@DIR@", QFile::encodeName(dir.path()))) < 0) {
        error = QStringLiteral("cannot write the session bus configuration");
        return false;
    }
    config.close();
    dir.setAutoRemove(false);
    if (!s_pWatch)
        s_pWatch = new QProcess;
    QProcess* pWatch = s_pWatch;
    pWatch->setProcessChannelMode(QProcess::MergedChannels);
    pWatch->start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QLatin1String(kWatch), QStringLiteral("sh"), dir.path()});
    QByteArray output;
    while (!output.contains('\n') && pWatch->waitForReadyRead(kStartLimitMs))
        output += pWatch->readAll();
    if (!output.startsWith("ready")) {
        output += pWatch->readAll();
        error = QStringLiteral("no secret service: ") + QString::fromLocal8Bit(output) + pWatch->errorString();
        return false;
    }
    QFile address(dir.filePath(QStringLiteral("address")));
    if (!address.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the session bus gave no address");
        return false;
    }
    s_strAddress = QString::fromUtf8(address.readLine().trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", s_strAddress.toUtf8());
    return true;
}
