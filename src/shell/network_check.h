// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the system's network layer can make a TCP socket at all.

bool NetworkLayerAvailable();
