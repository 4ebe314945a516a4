// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's size, position, state and bar layout (the group bar's
// width among them), kept from one run to the next in the profile section
// "Window", apart from the preferences of "Settings".

class QMainWindow;

// Puts the window as it was last closed; nothing stored leaves it as it is.
void RestoreWindowPlacement(QMainWindow& window);
void SaveWindowPlacement(const QMainWindow& window);
