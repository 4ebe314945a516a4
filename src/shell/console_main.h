// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's whole run, from the stop-signal handlers to the end of the
// event loop; the program's main is this alone.

int RunConsole(int argc, char** argv);
