// SPDX-License-Identifier: GPL-3.0-or-later
// The console program as tests start it: the installed one's whole run, with
// the system folder taken from TAVIMOOR_SYSCONF_DIR.

#include "shell/console_main.h"
#include "support/testing_system_folder.h"

int main(int argc, char** argv)
{
    UseTestingSystemFolder();
    return RunConsole(argc, argv);
}
