// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port window that only counts the status reports it is given (load
// benchmarks, soak, simulator tests).

#include "devlink/window_sinks.h"

#include <cstdint>

class CCountingPortSink final : public IPortSink {
public:
    std::int64_t m_nFrames = 0;
    PortMask UpdatePortStatuses(std::span<const PortReport> reports) override
    {
        m_nFrames += std::int64_t(reports.size());
        return ~PortMask(0);
    }
    void SetDevice(DeviceKey) override {}
    void RefillPorts() override {}
    void SetAllPortImages(int) override {}
    bool IsLogging() const override { return false; }
    void AppendLogText(const QByteArray&) override {}
    void WriteLogConfig() override {}
    void OnDeviceGone() override {}
};
