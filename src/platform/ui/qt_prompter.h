// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Prompter on Qt's dialogs: the one place where message boxes, file
// and folder choosers and the colour chooser are opened.

#include "platform/core/prompter.h"
#include "platform/core/stop_signals.h"

#include <QDialog>
#include <QPointer>

class CQtPrompter final : public CPrompter {
public:
    // strCaption: the title of the message boxes. While stop says a stop
    // is requested nothing is asked.
    CQtPrompter(QString strCaption, const IStopState& stop);

    void MessageBox(const QString& text, Icon icon = Icon::Warning) override;
    bool AskYesNo(const QString& text) override;
    std::optional<QString> GetOpenFileName(const FileDialogRequest& request) override;
    std::optional<QString> GetSaveFileName(const FileDialogRequest& request) override;
    std::optional<std::uint32_t> ChooseColor(std::uint32_t crInitial) override;
    std::optional<QString> BrowseForFolder(const QString& title, const QString& strInitialFolder) override;
    void Beep(int nFrequencyHz, int nDurationMs) override;
    void ShowNotice(const QString& text) override;
    std::unique_ptr<IProgress> BeginProgress(const QString& text) override;
    std::optional<QString> AskText(const QString& title, const QString& label) override;

private:
    QString m_strCaption;
    const IStopState& m_stop;
    QPointer<QDialog> m_pNotice;
    int m_nLaterNotices = 0;
};
