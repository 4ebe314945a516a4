// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Prompter for runs without anyone to answer (benchmarks, soak, fuzzing):
// every dialog is cancelled and message boxes are only counted.

#include "platform/core/prompter.h"

class CQuietPrompter final : public CPrompter {
public:
    int m_nMessages = 0;
    void MessageBox(const QString&, Icon) override { ++m_nMessages; }
    // Yes: a cancelled save discards, as the user who cancels and confirms.
    bool AskYesNo(const QString&) override { return true; }
    std::optional<QString> GetOpenFileName(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> GetSaveFileName(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::uint32_t> ChooseColor(std::uint32_t) override { return std::nullopt; }
    std::optional<QString> BrowseForFolder(const QString&, const QString&) override { return std::nullopt; }
    void Beep(int, int) override {}
    void ShowNotice(const QString&) override { ++m_nMessages; }
};
