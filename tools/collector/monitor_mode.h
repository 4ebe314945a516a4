// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the collector asks devices for their port counters.

enum class MonitorMode { All, None };
