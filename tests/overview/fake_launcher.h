// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program launcher that starts nothing: it records each request as one
// line and answers from a list of prepared results (started by default).

#include "platform/core/program_launcher.h"

#include <QStringList>
#include <deque>

class CFakeLauncher final : public CProgramLauncher {
public:
    QStringList m_calls; // "url <link>" or "run <program> <arg> <arg> ..."
    std::optional<QByteArray> m_storedBrowserCommand;
    std::deque<LaunchResult> m_results;

    LaunchResult OpenUrl(const QString& strUrl) override
    {
        m_calls.append(QStringLiteral("url ") + strUrl);
        return NextResult();
    }
    LaunchResult StartDetached(const QString& strProgram, const QStringList& arguments) override
    {
        m_calls.append((QStringList{QStringLiteral("run"), strProgram} + arguments).join(QLatin1Char(' ')));
        return NextResult();
    }
    std::optional<QByteArray> BrowserCommand() const override { return m_storedBrowserCommand; }

private:
    LaunchResult NextResult()
    {
        if (m_results.empty())
            return {true, 0};
        const LaunchResult result = m_results.front();
        m_results.pop_front();
        return result;
    }
};
