// SPDX-License-Identifier: GPL-3.0-or-later
// What reaches a collector from the broker, and device bytes on their way
// to it: a topic and a payload (split at the first NUL) go through the
// command parsers; the same bytes as a device identity and port record must
// always give JSON that parses back.

#include "devlink/wire.h"
#include "fleetbus/bus_payloads.h"
#include "fleetbus/topic_scheme.h"

#include <QJsonDocument>
#include <cstdlib>
#include <cstring>

namespace {

void RequireJson(const QByteArray& json)
{
    QJsonParseError error;
    QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray topic = nul < 0 ? bytes : bytes.left(nul);
    const QByteArray payload = nul < 0 ? QByteArray() : bytes.mid(nul + 1);
    const TopicRoot root{QStringLiteral("tavimoor"), QStringLiteral("site-a")};
    if (const auto command = ParseCommandTopic(root, topic)) {
        if (command->nPort < 1 || command->nPort > kMaxPorts || !IsMacText(command->macText))
            std::abort();
    }
    (void)StateTopicMac(root, topic);
    (void)IsAllowedReplyTopic(root, topic);
    (void)ParseLeasePayload(payload);

    DeviceInfo info{};
    PortConfig config{};
    if (DecodeDeviceInfo(data, size, info)) {
        DeviceState device;
        device.pInfo = &info;
        RequireJson(DevicePayload(device));
        if (DecodePortConfig(data + kDeviceInfoSize, size - kDeviceInfoSize, config)) {
            PortState port;
            port.nPort = 1;
            port.pConfig = &config;
            RequireJson(PortPayload(port));
        }
    }
    return 0;
}
