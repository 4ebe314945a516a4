// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The collector has no one to ask: messages go to standard error (the
// journal under systemd), every question gets its default answer (No) and
// every dialog is cancelled.

#include "platform/core/prompter.h"

class CLogPrompter final : public CPrompter {
public:
    void MessageBox(const QString& text, Icon icon) override;
    bool AskYesNo(const QString&) override { return false; }
    std::optional<QString> GetOpenFileName(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> GetSaveFileName(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::uint32_t> ChooseColor(std::uint32_t) override { return std::nullopt; }
    std::optional<QString> BrowseForFolder(const QString&, const QString&) override { return std::nullopt; }
    void Beep(int, int) override {}
    // Logged as a message box is: there is nobody to wait for.
    void ShowNotice(const QString& text) override { MessageBox(text, Icon::Warning); }
};
