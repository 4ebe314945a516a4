// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts other programs for the user: the desktop's handler for a link, or
// a program with an argument list (never a shell command line, so no text
// from a device can change what runs). Tests put a recording fake in.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct LaunchResult {
    bool bStarted = false;
    int nErrorCode = 0; // the system's error number when not started
};

class CProgramLauncher {
public:
    virtual ~CProgramLauncher() = default;
    // Opens the link with the desktop's handler (the default browser for http).
    virtual LaunchResult OpenUrl(const QString& strUrl) = 0;
    virtual LaunchResult StartDetached(const QString& strProgram, const QStringList& arguments) = 0;
    // A browser command line the system keeps for http links, in the form
    // program, arguments, quoted "%1"; none where the desktop opens links.
    virtual std::optional<QByteArray> BrowserCommand() const = 0;
};
