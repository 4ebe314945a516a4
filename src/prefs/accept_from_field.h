// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Accept devices from" field of Communication Options: the hosts
// devices may connect from, checked when the dialog is confirmed.

#include <QHBoxLayout>

class CPrompter;
class QLineEdit;
class QWidget;

class CAcceptFromField {
public:
    explicit CAcceptFromField(QWidget* pParent);

    QHBoxLayout* Row() const { return m_pRow; }
    QLineEdit* Edit() const { return m_pEdit; }
    void Load();
    // False, after telling the user which entry is wrong, when the text is
    // not a list of addresses and networks.
    bool Validate(CPrompter& prompter);
    void Store();

private:
    QHBoxLayout* m_pRow;
    QLineEdit* m_pEdit;
};
