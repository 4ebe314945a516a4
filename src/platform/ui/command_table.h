// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shapes of the menu, toolbar and command-string tables kept with the
// resources: a command's menu text, its prompt ("status text\ntooltip") and
// its toolbar image.

#include <QString>
#include <span>

inline constexpr int kSeparator = 0;

struct CommandInfo {
    int nId;
    const char* szText;   // menu text with the & mnemonic; may be empty
    const char* szPrompt; // "status\ntooltip", either part may be empty
    const char* szIcon;   // resource path of the toolbar image, or null
    // The menu item's key ("Ctrl+O"), shown beside its text; null for none.
    const char* szShortcut = nullptr;
};

struct MenuPopup {
    const char* szTitle;
    std::span<const int> items; // command ids; kSeparator between groups
};

struct MenuTable {
    int nId;
    std::span<const MenuPopup> popups;
};

struct ToolbarTable {
    int nId;
    std::span<const int> buttons; // command ids; kSeparator between groups
};

// The status-bar part and the tooltip part of a prompt.
QString PromptStatusText(const char* szPrompt);
QString PromptToolTip(const char* szPrompt);

const CommandInfo* FindCommandInfo(std::span<const CommandInfo> commands, int nId);
