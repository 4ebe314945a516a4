// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real secret service for the tests of one program: a private session bus
// and a GNOME Keyring daemon on it, its login keyring made and unlocked at
// start. It is started once per program, since the secret library keeps its
// bus connection for the life of the process (and ends the process when
// that bus goes away); both daemons end, and their folder goes, with the program.

#include <QString>

// Points this process's session bus at the private one; false with the reason.
bool StartPrivateKeyring(QString& error);
