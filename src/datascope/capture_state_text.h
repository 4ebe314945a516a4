// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line a DataScope shows while its capture runs: a recording mark, the
// data bytes and records written, and how long it has run.

#include <QString>
#include <cstdint>

QString CaptureStateText(std::uint64_t nBytes, std::int64_t nRecords, std::int64_t nSeconds);
