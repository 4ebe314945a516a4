// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The state a command's update handler sets for its menu item and toolbar
// button: enabled, checked and, when asked for, a new text.

#include <QString>
#include <optional>

class CCmdUI {
public:
    explicit CCmdUI(int nId) : m_nID(nId) {}

    int Id() const { return m_nID; }
    void Enable(bool bOn = true) { m_bEnabled = bOn; }
    void SetCheck(bool bChecked = true) { m_bChecked = bChecked; }
    void SetText(const QString& text) { m_text = text; }

    bool IsEnabled() const { return m_bEnabled; }
    // Empty when no handler spoke about the check mark.
    std::optional<bool> Checked() const { return m_bChecked; }
    const std::optional<QString>& Text() const { return m_text; }

private:
    int m_nID;
    bool m_bEnabled = true;
    std::optional<bool> m_bChecked;
    std::optional<QString> m_text;
};
