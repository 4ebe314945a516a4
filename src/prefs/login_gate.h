// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up login: asks for the password when one is set.

class CPrompter;

// True when start-up may go on: the password was accepted or none is set.
// False when the user cancelled or the password file cannot be read.
bool PassLoginGate(CPrompter& prompter);
