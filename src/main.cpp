// SPDX-License-Identifier: GPL-3.0-or-later
// The console program.

#include "shell/console_main.h"

int main(int argc, char** argv)
{
    return RunConsole(argc, argv);
}
