// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program launcher on Qt: links through the desktop's URL opener,
// programs through QProcess::startDetached with an argument list.

#include "platform/core/program_launcher.h"

class CQtProgramLauncher final : public CProgramLauncher {
public:
    LaunchResult OpenUrl(const QString& strUrl) override;
    LaunchResult StartDetached(const QString& strProgram, const QStringList& arguments) override;
    // The desktop's opener stands in for a stored browser command.
    std::optional<QByteArray> BrowserCommand() const override { return std::nullopt; }
};
