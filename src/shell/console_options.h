// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's start options. A password is never one of them: it comes
// from the secret store or from a file only its owner may read.

#include "shell/broker_mode.h"

#include <QStringList>

// arguments: the program's, its name first. False with the reason for an
// unknown option or one that needs --broker.
bool ParseConsoleOptions(const QStringList& arguments, BrokerStartOptions& out, QString& error);
