// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sizes and pauses of the DataScope windows; tests shorten them.

#include "datascope/timeline_model.h"

struct ScopeOptions {
    // Positions of a live window's timeline.
    int nLiveCapacity = CTimelineModel::kLiveCapacity;
    // How long the "Capturing..." notice stays.
    int nCaptureNoticeMs = 1000;
    // Pause between the Stop of a closing window and the restart of its
    // device's port statistics.
    int nMonitorResumePauseMs = 30;
    // Milliseconds between two repaints of new bytes; 0: the screen's refresh.
    int nFrameIntervalMs = 0;
};
